#pragma once
// Plain HTTP(S) GET for small documents: directory answers, playlist files, the version file.
// Blocking; call it from a worker, or on the user-interface thread only with a short timeout.
// Thread-safe: every call uses its own connection.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tr::net {

struct HttpRequest {
    std::chrono::milliseconds timeout{10000}; // the whole transfer, connecting included
    std::vector<std::string> headers;         // extra request lines, e.g. "Cache-Control: no-cache"
    std::string userAgent = "Tarrowmere Radio/1.1";
    std::size_t maxBytes = 8 * 1024 * 1024; // a longer body fails (an audio stream is no document)
    // When set, the transfer is abandoned within a few tens of milliseconds once it reads true
    // (the program is exiting); it then fails with "cancelled".
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
    bool transferred = false; // a complete response arrived, whatever its status
    long status = 0;          // final status after redirects (at most 10 are followed)
    std::string body;
    std::string contentType;
    std::string error; // why the transfer failed, or the status line's meaning

    // A complete 2xx response.
    bool ok() const { return transferred && status >= 200 && status < 300; }
};

HttpResponse httpGet(const std::string& url, const HttpRequest& request = {});

// Percent-encodes every byte but unreserved characters, for a query or path segment.
std::string urlEscape(std::string_view text);

} // namespace tr::net

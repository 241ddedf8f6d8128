#include "platform/net/HttpGet.hpp"

#include "platform/net/Curl.hpp"

namespace tr::net {
namespace {

struct Sink {
    std::string* body;
    std::size_t maxBytes;
    bool tooLong = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body->size() + n > sink->maxBytes) {
        sink->tooLong = true;
        return 0; // makes curl stop with a write error
    }
    sink->body->append(data, n);
    return n;
}

// The transfer on a multi handle, so that it can be given up between two short waits.
CURLcode performCancellable(CURL* easy, const std::atomic<bool>& cancel, bool& cancelled) {
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, easy);
    CURLcode code = CURLE_OK;
    int running = 1;
    while (running > 0) {
        if (cancel.load()) {
            cancelled = true;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy && !cancelled)
            code = message->data.result;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return code;
}

} // namespace

HttpResponse httpGet(const std::string& url, const HttpRequest& request) {
    HttpResponse response;
    CurlEasy easy;
    if (!easy) {
        response.error = "curl_easy_init failed";
        return response;
    }
    CurlList headers;
    for (const auto& line : request.headers)
        headers.append(line);

    char detail[CURL_ERROR_SIZE] = {};
    Sink sink{&response.body, request.maxBytes};
    easy.set(CURLOPT_URL, url.c_str());
    easy.set(CURLOPT_FOLLOWLOCATION, 1L);
    easy.set(CURLOPT_MAXREDIRS, 10L);
    // Addresses come from directory answers and station files: never file:, ftp: or others.
    easy.set(CURLOPT_PROTOCOLS_STR, "http,https");
    easy.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    easy.set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    easy.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    easy.set(CURLOPT_NOSIGNAL, 1L);
    easy.set(CURLOPT_ERRORBUFFER, detail);
    easy.set(CURLOPT_USERAGENT, request.userAgent.c_str());
    easy.set(CURLOPT_ACCEPT_ENCODING, ""); // whatever curl can decode
    easy.set(CURLOPT_WRITEFUNCTION, onBody);
    easy.set(CURLOPT_WRITEDATA, &sink);
    if (headers.get())
        easy.set(CURLOPT_HTTPHEADER, headers.get());

    bool cancelled = false;
    const CURLcode code = request.cancel
                              ? performCancellable(easy.get(), *request.cancel, cancelled)
                              : curl_easy_perform(easy.get());
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
    char* type = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response.contentType = type;
    if (code == CURLE_OK) {
        response.transferred = true;
        if (!response.ok())
            response.error = "HTTP status " + std::to_string(response.status);
    } else if (cancelled) {
        response.error = "cancelled";
        response.body.clear();
    } else if (sink.tooLong) {
        response.error = "response longer than " + std::to_string(request.maxBytes) + " bytes";
        response.body.clear();
    } else {
        response.error = curlErrorText(code, detail);
    }
    return response;
}

std::string urlEscape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace tr::net

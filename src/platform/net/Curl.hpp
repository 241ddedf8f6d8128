#pragma once
// Small owners of libcurl handles, for this folder only. The global set-up runs once, before the
// first handle, whatever thread asks first.

#include <curl/curl.h>

#include <string>

namespace tr::net {

void ensureCurlReady();

class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    template <typename T> void set(CURLoption option, T value) {
        curl_easy_setopt(handle_, option, value);
    }

private:
    CURL* handle_;
};

class CurlList {
public:
    CurlList() = default;
    ~CurlList();
    CurlList(const CurlList&) = delete;
    CurlList& operator=(const CurlList&) = delete;

    void append(const std::string& line);
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// A one-line explanation for a failed transfer: curl's detail buffer when it has one.
std::string curlErrorText(CURLcode code, const char* detail);

} // namespace tr::net

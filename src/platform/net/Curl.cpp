#include "platform/net/Curl.hpp"

#include <mutex>

namespace tr::net {

void ensureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy::CurlEasy() {
    ensureCurlReady();
    handle_ = curl_easy_init();
}

CurlEasy::~CurlEasy() {
    if (handle_)
        curl_easy_cleanup(handle_);
}

CurlList::~CurlList() {
    if (list_)
        curl_slist_free_all(list_);
}

void CurlList::append(const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list_, line.c_str()))
        list_ = grown;
}

std::string curlErrorText(CURLcode code, const char* detail) {
    if (detail && *detail)
        return detail;
    return curl_easy_strerror(code);
}

} // namespace tr::net

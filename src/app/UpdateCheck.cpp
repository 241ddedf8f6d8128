#include "app/UpdateCheck.hpp"

#include "app/App.hpp"
#include "common/Log.hpp"
#include "platform/net/HttpGet.hpp"
#include "platform/ui/UiService.hpp"

#include <algorithm>
#include <ctime>

namespace tr {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

} // namespace

std::optional<std::vector<uint32_t>> parseVersion(std::string_view text) {
    text = trimmed(text);
    std::vector<uint32_t> numbers;
    uint32_t value = 0;
    int digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (++digits > 9)
                return std::nullopt;
            value = value * 10 + static_cast<uint32_t>(c - '0');
        } else if (c == '.' && digits > 0) {
            numbers.push_back(value);
            value = 0;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || numbers.empty())
        return std::nullopt;
    numbers.push_back(value);
    return numbers;
}

bool isNewerVersion(std::string_view published) {
    const auto theirs = parseVersion(published);
    const auto ours = parseVersion(kCurrentVersion);
    if (!theirs || !ours)
        return false;
    const std::size_t n = std::max(theirs->size(), ours->size());
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t a = i < theirs->size() ? (*theirs)[i] : 0;
        const uint32_t b = i < ours->size() ? (*ours)[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

bool checkForUpdate(const UpdateSource& source, std::string& latest) {
    net::HttpRequest request;
    request.timeout = source.timeout;
    request.headers = {"Cache-Control: no-cache"};
    request.maxBytes = 64 * 1024; // a version file is a few bytes
    const std::string url = source.versionUrl + "?nocache=" +
                            std::to_string(static_cast<long long>(std::time(nullptr)));
    const net::HttpResponse response = net::httpGet(url, request);
    if (!response.transferred) {
        logErr("curl_easy_perform() failed: " + response.error);
        return false;
    }
    if (response.status != 200) {
        logErr("Update check: " + source.versionUrl + " answered " + response.error);
        return false;
    }
    if (!parseVersion(response.body)) {
        logErr("Update check: " + source.versionUrl + " holds no version number");
        return false;
    }
    if (!isNewerVersion(response.body))
        return false;
    latest = std::string(trimmed(response.body));
    return true;
}

void runUpdateCheck(App& app, std::function<void(std::optional<std::string> newer)> done) {
    UiService& ui = app.ui;
    app.workers.start([source = app.updateSource, &ui, done = std::move(done)]() mutable {
        std::string latest;
        std::optional<std::string> newer;
        if (checkForUpdate(source, latest))
            newer = std::move(latest);
        ui.post([done = std::move(done), newer = std::move(newer)] { done(newer); });
    });
}

} // namespace tr

#include "radio/Playlist.hpp"

#include "app/App.hpp"
#include "common/Log.hpp"
#include "platform/net/HttpGet.hpp"

namespace tr {
namespace {

// Lines end at LF, CRLF or a lone CR (playlists saved by old Mac tools).
std::vector<std::string_view> playlistLines(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && text[end] == '\r' && next < text.size() &&
            text[next] == '\n')
            ++next;
        text.remove_prefix(next);
        if (line.starts_with(bom))
            line.remove_prefix(bom.size());
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::string downloadText(App& app, const std::string& url) {
    net::HttpRequest request;
    request.timeout = app.radio.requestTimeout;
    request.cancel = &app.workers.stopRequested();
    net::HttpResponse response = net::httpGet(url, request);
    if (!response.ok()) {
        // An error page is no playlist.
        logErr("curl_easy_perform() failed: " + response.error);
        return {};
    }
    return std::move(response.body);
}

std::vector<std::string> parsePlsPlaylist(std::string_view text) {
    std::vector<std::string> entries;
    for (std::string_view line : playlistLines(text)) {
        const std::size_t eq = line.find('=');
        if (!line.starts_with("File") || eq == std::string_view::npos || eq + 1 == line.size())
            continue;
        entries.emplace_back(line.substr(eq + 1));
    }
    return entries;
}

std::vector<std::string> parseM3uPlaylist(std::string_view text) {
    std::vector<std::string> entries;
    for (std::string_view line : playlistLines(text)) {
        if (!line.empty() && line.front() != '#')
            entries.emplace_back(line);
    }
    return entries;
}

std::vector<std::string> resolvePlaylistUrl(App& app, const std::string& url) {
    if (url.find(".pls") != std::string::npos)
        return parsePlsPlaylist(downloadText(app, url));
    if (url.find(".m3u") != std::string::npos)
        return parseM3uPlaylist(downloadText(app, url));
    return {url};
}

std::string resolveStreamAddress(App& app, const std::string& url) {
    std::vector<std::string> entries = resolvePlaylistUrl(app, url);
    return entries.empty() ? url : std::move(entries.front());
}

} // namespace tr

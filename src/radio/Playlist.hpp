#pragma once
// Playlist addresses (".pls", ".m3u") and the stream addresses they list.
// Blocking network calls, each bounded by RadioState::requestTimeout; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace tr {

struct App;

// The body of `url` (redirects followed, at most 10). On a failed transfer or an error status
// one line goes to the error stream and the result is "".
std::string downloadText(App& app, const std::string& url);

// The stream addresses of a playlist text. Lines are split at line feeds; a trailing carriage
// return and a leading byte-order mark are removed and empty lines contribute nothing.
// PLS: the text after the first "=" of every line beginning with "File".
// M3U: every line not beginning with "#".
std::vector<std::string> parsePlsPlaylist(std::string_view text);
std::vector<std::string> parseM3uPlaylist(std::string_view text);

// An address containing ".pls" is downloaded and read as PLS, else one containing ".m3u" as
// M3U (letter case as written); any other address is its own single entry.
std::vector<std::string> resolvePlaylistUrl(App& app, const std::string& url);

// The first entry of resolvePlaylistUrl, or `url` itself when the playlist yields nothing.
std::string resolveStreamAddress(App& app, const std::string& url);

} // namespace tr

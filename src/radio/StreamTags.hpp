#pragma once
// The four texts shown for the station being played (RadioState::stationName, songTitle,
// description, genre), read from a station stream's tags. User-interface thread only.

#include "engine/Engine.hpp"

#include <string>
#include <vector>

namespace tr {

struct App;

// What a station stream holds: its ICY response header lines, all its HTTP response header
// lines (status line included), and its newest in-band metadata string, such as
// "StreamTitle='Artist - Song';StreamUrl='';". Each empty when the stream has none.
struct StreamTags {
    std::vector<std::string> icyHeaders;
    std::vector<std::string> httpHeaders;
    std::string metadata;
};

struct StreamTexts {
    std::string stationName; // "icy-name", else "Unknown Station"; at most 127 bytes
    std::string songTitle;   // "StreamTitle" up to its first ";", else "Unknown Song"; 127
    std::string description; // "icy-description"; 255
    std::string genre;       // the playing station's tags joined by " > ", else "icy-genre"; 127
};

// The texts for `tags`. Unless skipStationTags, the genre is the tags of the station being
// played when it has any: the newest recent station in search-results mode, otherwise the
// internet station at `internetStationIndex`.
StreamTexts streamTextsFrom(const App& app, const StreamTags& tags, bool skipStationTags);

// Replaces the display texts with streamTextsFrom(). Called when a station stream was opened
// (flag off); a stream that is gone gives empty tags, and so the fallbacks.
void readStreamTags(App& app, const StreamTags& tags, bool skipStationTags);
// (The tags of an engine stream are read by engineStreamTags, audio/StationHooks.hpp.)

// Remembers the station that is tuned now (the newest recent station in search-results mode,
// the custom station's own entry for its internet picks, else the internet station list's
// entry) as the one `stream` plays. Called when a station stream was opened.
void recordOpenedStation(App& app, engine::Handle stream);

// Timer 4's refresh: while the current pick is a station, reads the tags of its stream, asks for
// a redraw and copies the station name into the window's own copy. Nothing otherwise.
void refreshStationTags(App& app, const StreamTags& currentStreamTags);

} // namespace tr

#pragma once
// The texts and numbers the panel derives from the player's state: breadcrumbs, the station
// name list, the dial and the time lines.

#include <cstdint>
#include <string>
#include <vector>

namespace tr {

inline constexpr const char* kNoMusicStationLine = "Tarrowmere Radio: No Music Directory";
inline constexpr const char* kNoMusicBreadcrumb =
    "Add Music > Add Your Music Directories > Get Free Music Online";
// The big line while the tuned internet station has no stream (until the player moves on).
inline constexpr const char* kStationUnavailable = "Station unavailable";

// "_" and "." as spaces, every word capitalised: "deep_cuts.vol.2" gives "Deep Cuts Vol 2".
std::string folderDisplayName(const std::string& folder);

// The folders of `songPath` from the registered music folder that holds it (its own name
// first) down to the file's folder, each as folderDisplayName shows it. When no registered
// folder holds the path, the song's own folder alone.
std::vector<std::string> songFolderItems(const std::string& songPath,
                                         const std::vector<std::string>& musicFolders);

// The breadcrumb of a local song: kind ("MIDI", "MP3", "Tracker"), its folders, and for MIDI
// the soundfont's file name (when known), joined by " > ".
std::string localBreadcrumb(int32_t musicType, const std::string& songPath,
                            const std::vector<std::string>& musicFolders,
                            const std::string& soundfontFileName);

// The breadcrumb of an internet station: stream title, name, country and state when not empty,
// and every tag.
std::string stationBreadcrumb(const std::string& streamTitle, const std::string& name,
                              const std::string& country, const std::string& state,
                              const std::vector<std::string>& tags);

// The names on the station list pages: custom stations, then internet stations, then each
// playlist's first-song breadcrumb cut before " > Creative_1mgm.sf2".
std::vector<std::string> stationNameList(const std::vector<std::string>& customStations,
                                         const std::vector<std::string>& internetStations,
                                         const std::vector<std::string>& playlistBreadcrumbs);

// The dial's frequency, in 32-bit float arithmetic as the panel shows it.
float dialFrequency(int32_t stationMode, int32_t loadedPlaylistIndex, int32_t playlistCount,
                    int32_t internetStationIndex, int32_t internetStationCount);

// The text printed by a "%.1f" format.
std::string formatDial(float frequency);

} // namespace tr

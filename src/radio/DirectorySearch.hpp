#pragma once
// A directory search for an option window: the same requests and filtering as
// searchRadioStations, but the results are the caller's own. The process-wide results, the
// tuned station and the panel's result page are left alone, so a window that searches never
// disturbs what plays or what the panel lists.

#include "radio/RadioTypes.hpp"

#include <string>
#include <vector>

namespace tr {

struct App;

// The stations found for `query` (nothing under 3 bytes), without duplicate addresses or video
// streams, highest votes first. Any thread; blocks for as long as its requests take.
std::vector<DirectoryStation> findRadioStations(App& app, const std::string& query,
                                                bool expandWords);

// Plays `results[index]` at once: the results become the process-wide directory results and
// the station is tuned as a search result (`internetStationIndex`, `searchResultsMode`,
// `pickIsStation`, station mode 4), then the song changes. Nothing for an index outside the
// results. User-interface thread.
void playDirectoryResult(App& app, std::vector<DirectoryStation> results, int index);

} // namespace tr

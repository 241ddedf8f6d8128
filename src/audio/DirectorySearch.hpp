#pragma once
// Playing a result of a window's own directory search (searchDirectory, radio/Directory.hpp,
// whose results are the caller's: the process-wide results, the tuned station and the panel's
// result page are left alone until the user plays one).

#include "radio/RadioTypes.hpp"

#include <string>
#include <vector>

namespace tr {

struct App;

// Plays `results[index]` at once: the results become the process-wide directory results and
// the station is tuned as a search result (`internetStationIndex`, `searchResultsMode`,
// `pickIsStation`, station mode 4), then the song changes. Nothing for an index outside the
// results. User-interface thread.
void playDirectoryResult(App& app, std::vector<DirectoryStation> results, int index);

} // namespace tr

#pragma once
// The radio directory client: choosing a reachable mirror, searching by station name and by tag,
// and the process-wide directory results (RadioState::directoryResults under its results lock).
//
// Threads: searchRadioStations and pickDirectoryServer may run on any thread (the type-ahead
// worker, the user-interface thread); they block for as long as their requests take, each
// request bounded by RadioState::requestTimeout. Whole searches are serialised.

#include "common/JsonFile.hpp"
#include "radio/RadioTypes.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tr {

struct App;

// Empties the results, resets the selected result (`internetStationIndex` 0) and the result
// page (-1), then, for a query of 3 bytes or more, asks a reachable mirror by name and by tag
// for every search term, and keeps the stations without duplicate addresses or video streams,
// highest votes first. Requests a display refresh at its start and end. Always returns 0.
int searchRadioStations(App& app, const std::string& query, bool expandWords);

// The same requests and results as searchRadioStations, handed back instead of kept: the
// shared results, the selected result and the panel's page stay as they are. For the windows'
// own searches and their repairs. Any thread.
std::vector<DirectoryStation> searchDirectory(App& app, const std::string& query, bool expandWords);

// The search terms of a query: the query itself and, with expandWords, each whitespace-separated
// word and every ordered pair of two different word positions joined by a space. Byte order.
std::set<std::string> directorySearchTerms(const std::string& query, bool expandWords);

// The base address of one reachable mirror, chosen at random; "" when none is reachable. The
// first call probes every mirror once (5 s each at most); later calls reuse that answer.
std::string pickDirectoryServer(App& app);

// One station object of a directory answer ("clickcount" in lower case, "tags" one
// comma-separated string). Nothing when a field holds a value of an unexpected type.
std::optional<DirectoryStation> parseDirectoryStation(const Json& object);

// True for addresses ending in ".m3u8", ".mp4", ".mkv", ".flv" or ".avi" (letter case as
// written).
bool isVideoUrl(const std::string& url);

// A copy of the directory results, taken under the results lock.
std::vector<DirectoryStation> directoryResultsSnapshot(const App& app);

} // namespace tr

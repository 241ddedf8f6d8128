#pragma once
// The operations behind the custom station editor that need no window: the keywords field,
// finding the station a window has chosen after the list has changed around it. Main thread
// only.

#include "radio/RadioTypes.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

struct App;

// The keywords field: pieces between commas, each trimmed of spaces, tabs and line breaks. An
// empty piece between two commas stays as an empty keyword; an empty field, or the piece after
// a last comma, gives none.
std::vector<std::string> splitKeywords(std::string_view text);
// The keywords joined by ", ".
std::string joinKeywords(const std::vector<std::string>& keywords);

// A station chosen in a window: the list entry it was at and its name (the editor's key). The
// list may have changed since (another window, a move, a delete).
struct ChosenStation {
    std::string name;
    int index = -1;
};
// Where the chosen station is now: its old index while that entry still has its name, else the
// first entry of that name; -1 when it is gone.
int findChosenStation(const App& app, const ChosenStation& chosen);

// Appends directory result `result`, at the already resolved address `url`, to the chosen
// station's own internet stations. The list is not saved.
enum class OwnStationAdd { Added, NoStation, Duplicate };
OwnStationAdd addOwnInternetStation(App& app, const ChosenStation& chosen,
                                    const DirectoryStation& result, const std::string& url);
// Removes own internet station `row` of the chosen station, which a window lists under `name`
// (the first of that name when the row no longer holds it). False when there is none.
bool removeOwnInternetStation(App& app, const ChosenStation& chosen, int row,
                              const std::string& name);

// Custom_Stations.json in the data folder.
std::string customStationsFile(const App& app);

} // namespace tr

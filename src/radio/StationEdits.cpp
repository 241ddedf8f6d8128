#include "radio/StationEdits.hpp"

#include "app/App.hpp"
#include "radio/StationLists.hpp"

#include <utility>

namespace tr {
namespace {

bool inList(const App& app, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < app.radio.internetStations.size();
}

} // namespace

void renameInternetStation(App& app, int index, const std::string& name) {
    if (inList(app, index))
        app.radio.internetStations[static_cast<std::size_t>(index)].name = name.substr(0, 255);
}

void deleteInternetStation(App& app, int index) {
    if (!inList(app, index))
        return;
    auto& list = app.radio.internetStations;
    list.erase(list.begin() + index);
    updateInternetStationCount(app);
    // A station after the deleted one moves up with it; the deleted station's own index now
    // names its successor, which takes its turn. The opened stream no longer has an entry.
    PlayerState& p = app.stations.player;
    if (!p.searchResultsMode && p.internetStationIndex > index)
        p.internetStationIndex -= 1;
    int& opened = app.radio.openedStation.listIndex;
    if (opened == index)
        opened = -1;
    else if (opened > index)
        opened -= 1;
}

int moveInternetStation(App& app, int index, int step) {
    const int other = index + step;
    if (!inList(app, index) || !inList(app, other))
        return index;
    auto& list = app.radio.internetStations;
    std::swap(list[static_cast<std::size_t>(index)], list[static_cast<std::size_t>(other)]);
    // The station tuned to (unless it is a directory result) and the one whose stream was
    // opened last keep their stations.
    auto follow = [&](int& i) { i = i == index ? other : i == other ? index : i; };
    if (!app.stations.player.searchResultsMode)
        follow(app.stations.player.internetStationIndex);
    follow(app.radio.openedStation.listIndex);
    return other;
}

} // namespace tr

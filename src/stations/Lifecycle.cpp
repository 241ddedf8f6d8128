#include "stations/Lifecycle.hpp"

#include "app/App.hpp"

namespace tr {

// Filled in as the station model and the selection are built.
bool loadCustomStations(App&, const std::string&) {
    return false;
}
void useBuiltInStations(App&) {}
void tuneFirstStation(App&) {}
void saveCustomStations(App&, const std::string&) {}
void setLocalMusicEnabled(App&, bool) {}
bool localMusicEnabled(const App&) {
    return true;
}

} // namespace tr

#include "library/Lifecycle.hpp"

#include "app/App.hpp"

namespace tr {

// Filled in as the statistics, the song history and the search are built.
bool loadStats(App&, const std::string&) {
    return false;
}
void saveStats(App&, const std::string&) {}
bool loadSongHistory(App&, const std::string&) {
    return false;
}
void saveSongHistory(App&, const std::string&) {}
void rebuildStationSearchNames(App&) {}

} // namespace tr

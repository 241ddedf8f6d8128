#include "radio/Lifecycle.hpp"

#include "app/App.hpp"

namespace tr {

// Filled in as the internet station lists are built.
bool loadInternetStations(App&, const std::string&) {
    return false;
}
void saveInternetStations(App&, const std::string&) {}
bool loadRecentStations(App&, const std::string&) {
    return false;
}
void saveRecentStations(App&, const std::string&) {}

} // namespace tr

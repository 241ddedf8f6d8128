#include "ui/PendingOperations.hpp"

namespace tr {

bool audioBookPlaying(const App&) {
    return false;
}
bool audioBookMode(const App&) {
    return false;
}
void setAudioBookMode(App&, bool) {}
void storeAudioBookPosition(App&) {}
std::string audioBookPathLine(const App&) {
    return {};
}

void pollSearchTyping(App&) {}
std::string searchQueryText(const App&) {
    return {};
}
void closeSongSearch(App&) {}
void closeStationSearch(App&) {}
bool libraryChanging(const App&) {
    return false;
}

void pollControllers(App&) {}
std::vector<std::string> connectedControllerNames(const App&) {
    return {};
}

void pollCompanionCommands(App&) {}
void launchCompanionGame(App&) {}
void mergeCompanionFavorites(App&) {}

void onMouseMove(App&, int, int) {}
void onLeftButtonDown(App&, int, int) {}
void onRightButtonDown(App&, int, int) {}

void runUpdateCheck(App&) {}

} // namespace tr

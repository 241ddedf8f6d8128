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

bool libraryChanging(const App&) {
    return false;
}

void pollControllers(App&) {}
std::vector<std::string> connectedControllerNames(const App&) {
    return {};
}

void runUpdateCheck(App&) {}

} // namespace tr

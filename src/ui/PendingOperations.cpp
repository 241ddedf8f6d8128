#include "ui/PendingOperations.hpp"

namespace tr {

bool libraryChanging(const App&) {
    return false;
}

void pollControllers(App&) {}
std::vector<std::string> connectedControllerNames(const App&) {
    return {};
}

void runUpdateCheck(App&) {}

} // namespace tr

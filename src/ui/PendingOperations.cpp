#include "ui/PendingOperations.hpp"

namespace tr {

void pollControllers(App&) {}
std::vector<std::string> connectedControllerNames(const App&) {
    return {};
}

} // namespace tr

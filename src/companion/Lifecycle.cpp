#include "companion/Lifecycle.hpp"

#include "app/App.hpp"

namespace tr {

// Filled in as the companion game link is built.
void writeRunningMarker(App&, const std::string&) {}
void syncCompanionFiles(App&) {}

} // namespace tr

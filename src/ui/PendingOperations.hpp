#pragma once
// Operations and queries that the window's tables and the panel call but whose owning code is
// not built yet. Each does nothing (or answers the neutral value) for now; each moves to its
// owning module when that is built, keeping its name and signature.

#include <string>
#include <vector>

namespace tr {

struct App;

// Game controllers: connect/disconnect events, buttons, triggers, rumble timing.
void pollControllers(App& app);                                    // moves to src/input
std::vector<std::string> connectedControllerNames(const App& app); // moves to src/input

} // namespace tr

#pragma once
// This subsystem's steps in the start-up and shutdown orders. Each returns whether its file
// could be opened where that matters to the caller.

#include <string>

namespace tr {

struct App;

void writeRunningMarker(App& app, const std::string& text);
void syncCompanionFiles(App& app);

} // namespace tr

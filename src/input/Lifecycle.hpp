#pragma once
// This subsystem's steps in the start-up and shutdown orders. Each returns whether its file
// could be opened where that matters to the caller.

#include <string>

namespace tr {

struct App;

// From the data folder, else from the working directory.
void loadHotkeyBindingsWithFallback(App& app);
void registerGlobalHotkeys(App& app);
void unregisterGlobalHotkeys(App& app);
void openControllers(App& app);
void closeControllers(App& app);

} // namespace tr

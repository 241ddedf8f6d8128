#include "input/Lifecycle.hpp"

#include "app/App.hpp"

namespace tr {

// Filled in as the bindings, hotkeys and controllers are built.
void loadHotkeyBindingsWithFallback(App&) {}
void registerGlobalHotkeys(App&) {}
void unregisterGlobalHotkeys(App&) {}
void openControllers(App&) {}
void closeControllers(App&) {}

} // namespace tr

#include "input/Lifecycle.hpp"

#include "app/App.hpp"

namespace tr {

// Filled in as the bindings and hotkeys are built.
void loadHotkeyBindingsWithFallback(App&) {}
void registerGlobalHotkeys(App&) {}
void unregisterGlobalHotkeys(App&) {}

} // namespace tr

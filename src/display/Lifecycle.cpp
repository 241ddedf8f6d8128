#include "display/Lifecycle.hpp"

#include "app/App.hpp"

namespace tr {

// Filled in as the panel is built.
void loadDefaultTextures(App&) {}
void selectSettingsTextures(App&) {}
void applyRandomColorScheme(App&) {}
void releaseTextures(App&) {}
void saveColorsIfMissing(App&) {}

} // namespace tr

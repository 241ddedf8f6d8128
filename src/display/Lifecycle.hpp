#pragma once
// This subsystem's steps in the start-up and shutdown orders. Each returns whether its file
// could be opened where that matters to the caller.

#include <string>

namespace tr {

struct App;

// Lists the textures folder and loads the default background and display textures.
void loadDefaultTextures(App& app);
// Loads the textures the settings name.
void selectSettingsTextures(App& app);
void applyRandomColorScheme(App& app);
void releaseTextures(App& app);
// Writes colors.json when the data folder has none.
void saveColorsIfMissing(App& app);

} // namespace tr

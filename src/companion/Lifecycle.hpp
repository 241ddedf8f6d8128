#pragma once
// This subsystem's steps in the start-up and shutdown orders.

#include <string>

namespace tr {

struct App;

// Writes `text` ("yes" or "no", no line end) to MusicRunning.txt in the channel folder, with
// its three diagnostic lines on standard error.
void writeRunningMarker(App& app, const std::string& text);

// Writes the game's copies of the library, favourites, music folders and soundfont folder
// (companion/Sync.hpp). Nothing when the game's folder is unknown.
void syncCompanionFiles(App& app);

} // namespace tr

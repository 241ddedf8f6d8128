#pragma once
// The soundfont of what plays, as the window and the panel show it (no Qt here). What plays
// itself is answered by stations/NowPlaying.hpp.

#include <string>

namespace tr {

struct App;

// The file name of the soundfont new MIDI songs get; empty without soundfonts.
std::string currentSoundfontFileName(const App& app);

} // namespace tr

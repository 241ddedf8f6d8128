#pragma once
// What plays now, as the window and the panel ask it (no Qt here).

#include <string>

namespace tr {

struct App;
struct Song;
struct InternetStation;

// The current pick is an internet station (`currentKind` 3).
bool internetStationPlaying(const App& app);
// The local song loaded last, or null (an internet station, or nothing loaded).
Song* currentSong(App& app);
const Song* currentSong(const App& app);
// The file name of the soundfont new MIDI songs get; empty without soundfonts.
std::string currentSoundfontFileName(const App& app);

} // namespace tr

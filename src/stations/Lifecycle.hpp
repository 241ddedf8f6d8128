#pragma once
// This subsystem's steps in the start-up and shutdown orders. Each returns whether its file
// could be opened where that matters to the caller.

#include <string>

namespace tr {

struct App;

bool loadCustomStations(App& app, const std::string& path);
void useBuiltInStations(App& app);
void tuneFirstStation(App& app);
void saveCustomStations(App& app, const std::string& path);
void setLocalMusicEnabled(App& app, bool enabled);
bool localMusicEnabled(const App& app);

} // namespace tr

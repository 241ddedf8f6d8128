#pragma once
// This subsystem's steps in the start-up and shutdown orders. Each returns whether its file
// could be opened where that matters to the caller.

#include <string>

namespace tr {

struct App;

bool loadAudioBookLibrary(App& app, const std::string& path);
void rebuildAudioBookIndexes(App& app);
void saveAudioBookLibrary(App& app, const std::string& path);

} // namespace tr

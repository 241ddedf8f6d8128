#pragma once
// This subsystem's steps in the start-up and shutdown orders. Each returns whether its file
// could be opened where that matters to the caller.

#include <string>

namespace tr {

struct App;

// False only when the file cannot be opened. A file that cannot be used leaves the list as it
// is and the file not owned (see RadioState); a station holding a value of the wrong type is
// skipped, the others are read.
bool loadInternetStations(App& app, const std::string& path);
// Writes the list; the run then owns the file.
void saveInternetStations(App& app, const std::string& path);
// A station holding a value of the wrong type is skipped, the others are read.
bool loadRecentStations(App& app, const std::string& path);
void saveRecentStations(App& app, const std::string& path);

} // namespace tr

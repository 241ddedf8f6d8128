#pragma once
// This subsystem's steps in the start-up and shutdown orders. Each returns whether its file
// could be opened where that matters to the caller.

#include <string>

namespace tr {

struct App;

bool loadInternetStations(App& app, const std::string& path);
void saveInternetStations(App& app, const std::string& path);
bool loadRecentStations(App& app, const std::string& path);
void saveRecentStations(App& app, const std::string& path);

} // namespace tr

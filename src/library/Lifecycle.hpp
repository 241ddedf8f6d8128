#pragma once
// This subsystem's steps in the start-up and shutdown orders. Each returns whether its file
// could be opened where that matters to the caller.

#include <string>

namespace tr {

struct App;

bool loadStats(App& app, const std::string& path);
void saveStats(App& app, const std::string& path);
void loadLibraryAtStartup(App& app);
bool loadPlayCounts(App& app, const std::string& path);
void savePlayCounts(App& app, const std::string& path);
void recountLibrary(App& app);
bool hasPlayableSong(const App& app);
void scanDefaultMusicFolder(App& app);
void seedCompanionFolders(App& app, const std::string& gameFolder);
void saveLibraryCache(App& app);
bool loadFavoritesFile(App& app, const std::string& path);
void saveFavoritesFile(App& app, const std::string& path);
void applyFavoritesToLibrary(App& app);
void rebuildFavoritesList(App& app);
bool loadSongHistory(App& app, const std::string& path);
void saveSongHistory(App& app, const std::string& path);
void rebuildStationSearchNames(App& app);

} // namespace tr

#include "library/Lifecycle.hpp"

#include "app/App.hpp"

namespace tr {

// Filled in as the library, favourites and play counts are built.
void loadLibraryAtStartup(App&) {}
bool loadPlayCounts(App&, const std::string&) {
    return false;
}
void savePlayCounts(App&, const std::string&) {}
void recountLibrary(App&) {}
bool hasPlayableSong(const App&) {
    return false;
}
void scanDefaultMusicFolder(App&) {}
void seedCompanionFolders(App&, const std::string&) {}
void saveLibraryCache(App&) {}
bool loadFavoritesFile(App&, const std::string&) {
    return false;
}
void saveFavoritesFile(App&, const std::string&) {}
void applyFavoritesToLibrary(App&) {}
void rebuildFavoritesList(App&) {}

} // namespace tr

#pragma once
// The folder scan: every folder directly inside a registered music folder becomes a playlist of
// the songs found anywhere below it, in the order the file system lists them. Files lying
// directly in the registered folder are never songs. Links are followed, to folders too (album
// folders linked in from other disks); a folder already walked in the scan of a registered
// folder (a link loop, a second link to one folder) is skipped with one line on standard error.
// A folder that cannot be listed is skipped, with one line unless access was denied. Main
// thread only.

#include "library/Favorites.hpp"
#include "library/Library.hpp"

#include <string>

namespace tr {

struct App;

// Scans one registered folder. Every file named exactly "favorite.json" met on the way is added
// to `favorites` (see loadFavoritesInto). Does not touch the library.
Library scanMusicFolder(const std::string& root, FavoritesList& favorites);

// Scans each root in turn and joins the playlists in that order. With `missing` given, a root
// that does not exist or cannot be listed is added to it instead of being reported.
Library scanMusicFolders(const std::vector<std::string>& roots, FavoritesList& favorites,
                         std::vector<std::string>* missing = nullptr);

// The roots that do not exist or cannot be listed (a drive not mounted), in their order.
std::vector<std::string> missingMusicFolders(const std::vector<std::string>& roots);

// The first start's music: registers the first of `candidates` that holds a playable song as the
// only music folder, with the library scanned from it and one line; false when none does.
bool registerFirstMusicFolder(App& app, const std::vector<std::string>& candidates);

// Takes `missing` as the library's missing folders, with one line for each.
void noteMissingFolders(App& app, std::vector<std::string> missing);

// Replaces the library by a scan of every folder of `directoryPaths`, in list order, then saves
// the library cache. Every favourite and play count of the old library is lost.
void rescanMusicLibrary(App& app);

} // namespace tr

#pragma once
// The files the companion game reads from its folder: MusicLibraryCache.txt (the library),
// SongFavs.txt (the favourites), MusicPaths.txt (the music folders) and SoundFontsPath.Txt (the
// soundfont folder). Plain text, one value a line, each line ended by a line feed; a line end
// inside a name is written as "?" so the lines stay aligned. Also the merge of the game's
// favourites into the player's. User-interface thread only.

#include "library/Favorites.hpp"

#include <string>

namespace tr {

struct App;

// One file each; false when it cannot be written (the caller goes on with the others).
bool writeLibrarySyncFile(const App& app, const std::string& path);
// The favourites file is the favourites list as it stands; what it wrote is kept, so that the
// next sync knows whether the game has changed it since.
bool writeFavoritesSyncFile(App& app, const std::string& path);
bool writeMusicPathsFile(const App& app, const std::string& path);
bool writeSoundFontPathFile(const App& app, const std::string& path);

// The entries of a SongFavs.txt text: four integers, one separator, then the path (at most 259
// bytes) to the end of the line. Reading stops at the first line that is not such an entry.
FavoritesList parseCompanionFavorites(const std::string& text);

// Merges `game` into the player's favourites: the favourites list is rebuilt from the library,
// an entry whose path is a library song's keeps the larger of the two counts (or is added),
// other entries are ignored; the list is then applied to the library and the library recounted.
void mergeFavoriteEntries(App& app, const FavoritesList& game);

// Menu "Merge Favorites": merges the game's SongFavs.txt. Nothing when the game's folder is
// unknown or the file cannot be read.
void mergeCompanionFavorites(App& app);

} // namespace tr

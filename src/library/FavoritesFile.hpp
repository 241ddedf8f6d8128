#pragma once
// The favourites list's files and its exchange with the library: favorite.json (read and
// written), favoriteMusic.cif (the old format, read only), and matching by file name.
// Main thread only.

#include "library/Favorites.hpp"
#include "library/Library.hpp"

#include <string>
#include <string_view>

namespace tr {

struct LibraryState;

struct App;

// Adds the entries of a favorite.json file to `list`, skipping a path already listed (compared
// after lower-casing). False when the file cannot be opened ("Failed to open <path> for
// reading.") or is not a favourites file (copied aside, one line); the list is then unchanged.
// An entry lacking a key or holding a value of the wrong type is skipped (the file is copied
// aside, one line). A file holding null adds nothing and is valid.
bool loadFavoritesInto(FavoritesList& list, const std::string& path);

// Appends the entries of `found` whose path `list` does not hold yet (compared after
// lower-casing).
void addFavoriteEntries(FavoritesList& list, FavoritesList found);

// The favorite.json text of `list`: "null" for an empty list.
std::string formatFavorites(const FavoritesList& list);
// Writes `list` through the atomic writer; "Failed to open <path> for writing." on failure.
bool saveFavoritesTo(const FavoritesList& list, const std::string& path);

// Calls loadFavoritesInto when the file name is exactly "favorite.json".
void importFavoritesFileIfAny(FavoritesList& list, const std::string& path);

// Replaces `list` by the entries of an old favoriteMusic.cif file. False, with the list
// unchanged, when it cannot be opened.
bool readLegacyFavorites(FavoritesList& list, const std::string& path);
// The library folders window's import of the data folder's favoriteMusic.cif.
void importLegacyFavorites(App& app);

// The favourites list of the library: every song whose isFavorite is not 0, in library order.
FavoritesList favoritesFromLibrary(const Library& library);
// The list to store: the library's favourites and, while a registered folder is missing, the
// entries of the favourites list whose songs the library does not hold.
FavoritesList favoritesToStore(const LibraryState& library);

// Marks, for each entry, the first song of each playlist whose file name matches the entry's,
// ignoring folders and letter case: isFavorite 1 and the entry's favoriteCount. Never clears a
// favourite. An entry that matches nothing gives "Could not find song: <name>" on standard
// output.
void applyFavorites(Library& library, const FavoritesList& list);

} // namespace tr

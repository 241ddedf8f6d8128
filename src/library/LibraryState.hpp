#pragma once
// The process-wide state of the music library, a member of the application object.

#include "library/Favorites.hpp"
#include "library/Library.hpp"
#include "library/PlayCounts.hpp"
#include "library/TypeAhead.hpp"

#include <shared_mutex>

namespace tr {

struct LibraryState {
    // Protects the shape of `playlists` (which playlists and songs exist, their paths and album
    // names). A rebuild (scan, cache load) holds it exclusively for the whole replacement; the
    // song search on its worker thread holds it shared for its walk. The main thread may read
    // without it, and may edit the per-song and per-playlist counters in place without it
    // (readers on other threads read no counters).
    mutable std::shared_mutex lock;
    Library playlists;

    // Main thread only.
    LibraryCounts counts;
    FavoritesList favorites;
    // Counts the favourite changes of song favourites made in this run (commands, controls,
    // windows); the checkpoints write favorite.json soon after it moves.
    uint64_t favoriteEdits = 0;

    // Which of the library's stored files this run may replace at exit: only one it read into
    // the library they belong to, or that it found absent.
    bool playCountsOwnFile = false;
    bool favoritesOwnFile = false;
    // The default music folder stands in for registered folders that gave no playable song.
    bool standInLibrary = false;
    // Registered folders that did not exist or could not be listed at the last scan or start-up
    // (a drive not mounted). While one is missing, the stored play counts and favourites of
    // songs the library does not hold are written back with the others, so that they apply
    // again when the folder returns.
    std::vector<std::string> missingFolders;
    // The stored play counts that matched no song of the library when they were read.
    PlayCountTable keptPlayCounts;
    // Set while the library folders window rebuilds the library after removing a folder, until
    // that window closes: the panel shows no song timing and the companion link writes no song
    // information meanwhile. Main thread only.
    bool libraryEditPending = false;
    // The library folders window's rescan is running on a worker. Main thread only.
    bool folderRescanRunning = false;

    // The type-ahead search text, its key latches and its debounce (library/TypeAhead.hpp).
    TypeAheadState typeAhead;
};

} // namespace tr

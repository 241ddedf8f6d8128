#include "library/ui/FolderCommands.hpp"

#include "app/App.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loader.hpp"
#include "audio/Slots.hpp"
#include "audiobooks/Scanner.hpp"
#include "common/JsonFile.hpp"
#include "common/Paths.hpp"
#include "common/Text.hpp"
#include "library/FavoritesFile.hpp"
#include "library/Folders.hpp"
#include "library/LibraryCache.hpp"
#include "library/Lifecycle.hpp"
#include "library/PlayCounts.hpp"
#include "library/Scan.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/Lifecycle.hpp"

#include <functional>
#include <unordered_set>
#include <vector>

namespace tr {
namespace {

bool validIndex(const std::vector<std::string>& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// Every stream stopped, the music streams freed too. A song still loading would start after
// the rebuild with an index of the old library: it is dropped.
void stopAllPlayback(App& app) {
    cancelLoad(app);
    stopAllStreams(app);
    AudioState& a = app.audio;
    if (!a.engine)
        return;
    std::lock_guard lock(a.releaseLock); // a release worker may be about to free this pair
    const Handle main = a.musicStream.exchange(0);
    const Handle next = a.musicStreamNext.exchange(0);
    a.engine->release(main);
    if (next != main)
        a.engine->release(next);
}

// The counts and favourites of this run live in the song records; a rescan builds new records.
// Keep them by file name, as the stored files do, to lay back over the rebuilt library.
struct LiveLibraryValues {
    PlayCountTable playCounts;
};

LiveLibraryValues keepLiveValues(App& app) {
    LiveLibraryValues kept;
    std::unordered_set<std::string> names; // file names, as favourites are matched
    for (const Playlist& playlist : app.library.playlists)
        for (const Song& song : playlist.songs) {
            kept.playCounts.set(fileNameOf(song.songPath), song.playCount);
            names.insert(toLowerAscii(fileNameOf(song.songPath)));
        }
    // The favourites list becomes the library's own favourites, and keeps the entries of songs
    // the library does not hold (a folder removed and added again gets them back).
    FavoritesList previous = std::move(app.library.favorites);
    rebuildFavoritesList(app);
    for (FavoriteEntry& entry : previous)
        if (!names.count(toLowerAscii(fileNameOf(entry.songPath))))
            app.library.favorites.push_back(std::move(entry));
    return kept;
}

enum class AfterRescan { StartPlayback, StayStopped };

// Takes the scanned library in, lays the play counts and favourites back over it and, after a
// Scan, starts playing. The first recount runs before the favourites are back and would clear
// the favourites' mix weight; it keeps its value until the recount that sees them.
void finishRescan(App& app, Library scanned, FavoritesList found, std::vector<std::string> missing,
                  AfterRescan after) {
    const LiveLibraryValues kept = keepLiveValues(app);
    replaceLibrary(app, std::move(scanned));
    noteMissingFolders(app, std::move(missing));
    addFavoriteEntries(app.library.favorites, std::move(found));
    // A run that started without a playable song never read the stored favourites: they join
    // the rebuilt library now, and from here on the exit writes the list.
    if (!app.library.favoritesOwnFile) {
        const std::string stored = joinPath(app.paths.dataFolder, "favorite.json");
        if (somethingAt(stored))
            loadFavoritesFile(app, stored);
        app.library.favoritesOwnFile = true;
    }
    saveLibraryCache(app);
    const std::string counts = joinPath(app.paths.dataFolder, "MusicLibraryPlayCount.json");
    if (fileExists(counts))
        loadPlayCounts(app, counts);
    applyPlayCounts(app.library.playlists, kept.playCounts);
    copyLiveToSettings(app);
    const int rawFav = app.settings.rawFav;
    recountLibrary(app);
    if (after == AfterRescan::StartPlayback)
        importLegacyFavorites(app);
    applyFavoritesToLibrary(app);
    app.settings.rawFav = rawFav;
    recountLibrary(app);
    app.library.folderRescanRunning = false;
    if (after == AfterRescan::StayStopped)
        return;
    // A run that started without local music never took up the stored song history; take it
    // up now, as start-up does with local music on, so that the songs played from here on are
    // added to it and saved at exit.
    if (!app.stations.songHistoryOwnsFile)
        loadSongHistory(app, joinPath(app.paths.dataFolder, "Song History.json"));
    app.display.fullRepaintRequested = 1;
    startPlayback(app);
}

// Scans the music folders on a worker (a large library takes long), then finishes on the
// user-interface thread.
void startRescan(App& app, AfterRescan after, std::function<void()> done) {
    app.library.folderRescanRunning = true;
    UiService& ui = app.ui;
    app.workers.start(
        [&app, &ui, roots = app.settings.directoryPaths, after, done = std::move(done)]() mutable {
            FavoritesList found;
            std::vector<std::string> missing;
            Library scanned = scanMusicFolders(roots, found, &missing);
            ui.post([&app, scanned = std::move(scanned), found = std::move(found),
                     missing = std::move(missing), after, done = std::move(done)]() mutable {
                finishRescan(app, std::move(scanned), std::move(found), std::move(missing), after);
                if (done)
                    done();
            });
        });
}

bool addFolderTo(App& app, std::vector<std::string>& list, const std::string& folder,
                 const char* duplicateText) {
    switch (addFolder(list, folder)) {
    case FolderAdd::Added:
        return true;
    case FolderAdd::AlreadyAdded:
        app.ui.messageBox("Information", duplicateText, MessageIcon::None);
        return false;
    case FolderAdd::Empty:
        break;
    }
    return false;
}

bool noBookFolders(App& app, const char* text) {
    if (!app.settings.audioBookDirectoryPaths.empty())
        return false;
    app.ui.messageBox("No Directories", text, MessageIcon::Information);
    return true;
}

} // namespace

bool addMusicFolder(App& app, const std::string& folder) {
    return addFolderTo(app, app.settings.directoryPaths, folder,
                       "This directory is already added.");
}

bool addAudioBookFolder(App& app, const std::string& folder) {
    return addFolderTo(app, app.settings.audioBookDirectoryPaths, folder,
                       "This directory is already added to audio books.");
}

bool scanMusicFolders(App& app, std::function<void()> done) {
    if (app.settings.directoryPaths.empty() || folderRescanRunning(app))
        return false;
    MusicSettings& s = app.settings;
    s.rawMIDI = s.rawTracker = s.rawRadio = s.rawMP3 = 50;
    setLocalMusicEnabled(app, true);
    stopAllPlayback(app);
    startRescan(app, AfterRescan::StartPlayback, std::move(done));
    return true;
}

bool deleteMusicFolder(App& app, int index, std::function<void()> done) {
    std::vector<std::string>& folders = app.settings.directoryPaths;
    if (!validIndex(folders, index) || folderRescanRunning(app))
        return false;
    app.library.libraryEditPending = true;
    stopAllPlayback(app);
    folders.erase(folders.begin() + index);
    startRescan(app, AfterRescan::StayStopped, std::move(done));
    return true;
}

bool folderRescanRunning(const App& app) {
    return app.library.folderRescanRunning;
}

void deleteAudioBookFolder(App& app, int index) {
    std::vector<std::string>& folders = app.settings.audioBookDirectoryPaths;
    if (validIndex(folders, index))
        folders.erase(folders.begin() + index);
}

void setSoundfontFolder(App& app, const std::string& folder) {
    app.paths.soundFontDirectoryPath = folder;
    saveConfig(app);
}

void setGameFolder(App& app, const std::string& folder) {
    app.paths.tarrowmerePath = folder;
    saveConfig(app);
}

void scanAllAudioBookFolders(App& app) {
    if (noBookFolders(app, "No audiobook directories have been added. Please add directories "
                           "before scanning."))
        return;
    scanAllAudioBooks(app);
}

void scanSelectedAudioBookFolder(App& app, int index) {
    const std::vector<std::string>& folders = app.settings.audioBookDirectoryPaths;
    if (!validIndex(folders, index)) {
        app.ui.messageBox("No Selection", "Please select a directory to scan.",
                          MessageIcon::Information);
        return;
    }
    scanOneAudioBookFolder(app, folders[static_cast<std::size_t>(index)]);
}

void updateAudioBookFolders(App& app) {
    if (noBookFolders(app, "No audiobook directories have been added. Please add directories "
                           "before updating."))
        return;
    updateAudioBookLibrary(app); // reports "Update Complete" when its result is in
}

void closeFolderWindow(App& app) {
    app.library.libraryEditPending = false;
}

} // namespace tr

#include "app/Startup.hpp"

#include "app/Checkpoint.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Soundfonts.hpp"
#include "audio/StationHooks.hpp"
#include "audiobooks/Lifecycle.hpp"
#include "audiobooks/Scanner.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "companion/Lifecycle.hpp"
#include "display/Lifecycle.hpp"
#include "input/Controllers.hpp"
#include "input/Lifecycle.hpp"
#include "library/FavoritesFile.hpp"
#include "library/Lifecycle.hpp"
#include "library/Scan.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/Lifecycle.hpp"
#include "stations/Lifecycle.hpp"

#include <filesystem>
#include <system_error>

namespace tr {
namespace {

std::string dataFile(const App& app, const char* name) {
    return joinPath(app.paths.dataFolder, name);
}
std::string workFile(const App& app, const char* name) {
    return joinPath(app.paths.workingDirectory, name);
}

// A run that does not own a stored file leaves it as it is, and says so.
bool ownsStoredFile(bool owned, const std::string& path) {
    if (!owned)
        logOut("The file " + path + " was not read in this run; it is left as it is.");
    return owned;
}

// The random sources, the bindings and global hotkeys, the texture list and the default
// textures, the game controllers.
void openInputsAndTextures(App& app) {
    app.random.reseed();
    loadHotkeyBindingsWithFallback(app);
    registerGlobalHotkeys(app);
    loadDefaultTextures(app);
    startControllers(app);
}

// The statistics, counting this launch.
void loadStatistics(App& app) {
    loadStats(app, dataFile(app, "Music_Player_Stats.json"));
}

// The user's internet stations, from the shipped list only when the data folder has none, and
// the recent stations. The library cache path is the data folder's musicLibraryCache.json.
void loadStationLists(App& app) {
    // A data folder file that cannot be used keeps the user's stations: the list then starts
    // empty and the file stays as it is (see loadInternetStations).
    if (!loadInternetStations(app, dataFile(app, "InternetStations.json"))) {
        loadInternetStations(app, workFile(app, "InternetStations.json"));
        app.radio.internetStationsOwnFile = true;
    }
    loadRecentStations(app, dataFile(app, "RecentStations.json"));
    app.radio.recentStationsOwnFile = true;
    installStationHooks(app); // stream loading reaches the internet radio through these
}

void startAudioLibrary(App& app) {
    if (!startAudio(app))
        showError(app.ui, "Failed to initialize audio library!");
}

void loadSettings(App& app) {
    if (!loadMusicSettings(app, dataFile(app, "MusicSettings.json")))
        loadMusicSettings(app, workFile(app, "MusicSettings.json"));
    app.settingsOwnFile = true;
}

// The library cache or a scan of the registered folders, the play counts laid over it, and the
// default music folder when neither gave a playable song.
void loadLibrary(App& app) {
    // A first start (no settings of the user's yet) with no folder registered takes the user's
    // Music folder when it holds music, else the demo songs shipped with the player.
    // (The companion's folder mode seeds the game's folders instead.)
    const bool firstStart = app.settings.directoryPaths.empty() &&
                            !app.switches.companionFolderMode &&
                            !somethingAt(dataFile(app, "MusicSettings.json"));
    if (!firstStart || !registerFirstMusicFolder(
                           app, {musicFolder(), joinPath(app.paths.workingDirectory, "demo")}))
        loadLibraryAtStartup(app);
    const std::string counts = dataFile(app, "MusicLibraryPlayCount.json");
    const bool countsStored = somethingAt(counts);
    if (countsStored)
        loadPlayCounts(app, counts);
    else
        app.library.playCountsOwnFile = true;
    recountLibrary(app);
    if (!hasPlayableSong(app)) {
        scanDefaultMusicFolder(app);
        if (!app.settings.directoryPaths.empty()) {
            // The default folder only stands in for registered folders that gave nothing (an
            // unplugged drive): the play counts and favourites of those stay as they are.
            app.library.standInLibrary = true;
            app.library.playCountsOwnFile = !countsStored;
        } else if (countsStored) {
            loadPlayCounts(app, counts);
        }
    }
}

// The soundfont folder from config.json, its fallback, and the random first soundfont.
void setUpStartupSoundfonts(App& app) {
    ConfigRecord config = loadConfig(app);
    app.paths.soundFontDirectoryPath = config.soundFontDirectoryPath;
    app.paths.tarrowmerePath = config.tarrowmerePath;
    if (findSoundfonts(app) == 0) {
        if (app.switches.companionFolderMode) {
            app.paths.tarrowmerePath = parentFolder(app.paths.workingDirectory);
            app.paths.soundFontDirectoryPath =
                joinPath(app.paths.tarrowmerePath, "Tonegrove/SoundFonts");
        } else {
            app.paths.soundFontDirectoryPath = workFile(app, "Soundfonts");
        }
        int found = findSoundfonts(app);
        if (found == 0 && useSystemSoundfontFolder(app))
            found = int(app.audio.soundfonts.list.size());
        saveConfig(app);
        if (found == 0) {
            // Shown once the window is up: start-up and the music of other kinds go on.
            app.ui.post([&app] { showError(app.ui, "No soundfont files found."); });
            return;
        }
    }
    // Shown by the event loop once the window is up, once a run.
    if (!pickInitialSoundfont(app))
        reportSoundfontFailure(app);
}

// The audiobook library file; without one but with registered audiobook folders, a first scan
// of them on a worker, as a first scan of the music folders does when there is no cache.
void loadAudioBooks(App& app) {
    if (somethingAt(dataFile(app, "Audio_Book_Library.json"))) {
        loadAudioBookLibrary(app, dataFile(app, "Audio_Book_Library.json"));
        rebuildAudioBookIndexes(app);
    } else if (!app.settings.audioBookDirectoryPaths.empty()) {
        logOut("Scanning audiobook folders...");
        scanAudioBookFolders(app, app.settings.audioBookDirectoryPaths, true, false);
    }
}

// The custom stations or the built-in ones, the first of them tuned, and the equaliser.
void loadStations(App& app) {
    if (!(somethingAt(dataFile(app, "Custom_Stations.json")) &&
          loadCustomStations(app, dataFile(app, "Custom_Stations.json"))))
        useBuiltInStations(app);
    tuneFirstStation(app);
    loadEqSettings(app);
}

// The companion game's folder and, on a first run there, its music folders; the running marker.
void setUpCompanion(App& app) {
    if (app.switches.companionFolderMode) {
        app.paths.tarrowmerePath = parentFolder(app.paths.workingDirectory);
        logOut("Current directory: " + app.paths.tarrowmerePath);
        if (app.settings.directoryPaths.empty()) {
            seedCompanionFolders(app, app.paths.tarrowmerePath);
            applyFavoritesToLibrary(app);
            recountLibrary(app);
            app.settings.rawMIDI = app.settings.rawTracker = app.settings.rawMP3 = 50;
            app.settings.rawRadio = 20;
        }
        app.companionSyncOnStartExit = true;
        app.companionLinkEnabled = true;
    }
    if (!app.paths.tarrowmerePath.empty())
        writeRunningMarker(app, "yes");
}

// Local music off without registered folders; textures, colours and volume from the settings;
// the library counts and search names; the bindings read again.
void applyAppearance(App& app) {
    if (app.settings.directoryPaths.empty())
        setLocalMusicEnabled(app, false);
    selectSettingsTextures(app);
    if (app.settings.randomColorPlayer != 0)
        applyRandomColorScheme(app);
    applyStartupVolume(app);
    recountLibrary(app);
    rebuildStationSearchNames(app);
    loadHotkeyBindingsWithFallback(app);
}

// With a playable song: the song history, the favourites laid over the library, and playback of
// the first station.
void loadHistoryAndPlay(App& app) {
    const std::string favorites = dataFile(app, "favorite.json");
    const bool favoritesStored = somethingAt(favorites);
    if (hasPlayableSong(app)) {
        if (localMusicEnabled(app))
            loadSongHistory(app, dataFile(app, "Song History.json"));
        // The favourites are read from the data folder, where shutdown writes them; the
        // working directory's copy only seeds a data folder that has none.
        if (!loadFavoritesFile(app, favorites))
            loadFavoritesFile(app, workFile(app, "favorite.json"));
        applyFavoritesToLibrary(app);
        recountLibrary(app);
        app.library.favoritesOwnFile = !(favoritesStored && app.library.standInLibrary);
    } else {
        app.library.favoritesOwnFile = !favoritesStored;
    }
    // A run that found no history owns an empty one, and writes what it plays.
    if (!app.stations.songHistoryOwnsFile && !somethingAt(dataFile(app, "Song History.json")))
        app.stations.songHistoryOwnsFile = true;
    if (hasPlayableSong(app)) {
        startPlayback(app);
        if (app.companionSyncOnStartExit && !app.paths.tarrowmerePath.empty())
            syncCompanionFiles(app);
    }
}

} // namespace

bool settleDataFolder(App& app) {
    if (app.switches.portableVersion) {
        app.paths.dataFolder = app.paths.workingDirectory;
        return true;
    }
    std::string documents = documentsFolder();
    if (documents.empty()) {
        logErr("Cannot find the Documents folder: HOME is not set.");
        return false;
    }
    std::string folder = joinPath(documents, "Tarrowmere Radio v1.1");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder)) {
        logErr("Cannot create the data folder " + folder + ": " +
               (ec ? ec.message() : std::string("not a folder")));
        return false;
    }
    app.paths.dataFolder = folder;
    return true;
}

void initializeApplication(App& app) {
    // Each step runs only while no exit was asked for: a termination signal during start-up
    // ends it at the next step, and the exit then saves only what was read by then.
    using Step = void (*)(App&);
    static constexpr Step steps[] = {
        openInputsAndTextures, loadStatistics, loadStationLists,       startAudioLibrary,
        loadSettings,          loadLibrary,    setUpStartupSoundfonts, loadAudioBooks,
        loadStations,          setUpCompanion, applyAppearance,        loadHistoryAndPlay,
    };
    for (Step step : steps) {
        if (app.exitRequested.load())
            return;
        step(app);
    }
}

void saveAllState(App& app) {
    if (app.stateSaved)
        return;
    app.stateSaved = true;
    closeCheckpoints(app); // no checkpoint written from here on lands after this save
    // Each file is written only by a run that read it (or found none, or was told by the user
    // to change it): an exit before a file was read, or after it could not be matched with the
    // library it belongs to, leaves the stored file as it is.
    saveStats(app, dataFile(app, "Music_Player_Stats.json"));
    // Stopping the timers and releasing the drawing surfaces belong to the window layer.
    unregisterGlobalHotkeys(app);
    releaseTextures(app);
    saveAudioBookLibrary(app, dataFile(app, "Audio_Book_Library.json"));
    if (ownsStoredFile(app.settingsOwnFile, dataFile(app, "MusicSettings.json")))
        saveMusicSettings(app, dataFile(app, "MusicSettings.json"));
    if (ownsStoredFile(app.library.playCountsOwnFile, dataFile(app, "MusicLibraryPlayCount.json")))
        savePlayCounts(app, dataFile(app, "MusicLibraryPlayCount.json"));
    saveColorsIfMissing(app);
    saveCustomStations(app, dataFile(app, "Custom_Stations.json"));
    if (ownsStoredFile(app.radio.recentStationsOwnFile, dataFile(app, "RecentStations.json")))
        saveRecentStations(app, dataFile(app, "RecentStations.json"));
    saveLibraryCache(app);
    if (app.companionSyncOnStartExit && !app.paths.tarrowmerePath.empty())
        syncCompanionFiles(app);
    releaseAudio(app);
    closeControllers(app);
    app.library.favorites = favoritesToStore(app.library);
    if (ownsStoredFile(app.radio.internetStationsOwnFile, dataFile(app, "InternetStations.json")))
        saveInternetStations(app, dataFile(app, "InternetStations.json"));
    if (ownsStoredFile(app.library.favoritesOwnFile, dataFile(app, "favorite.json")))
        saveFavoritesFile(app, dataFile(app, "favorite.json"));
    saveSongHistory(app, dataFile(app, "Song History.json"));
    if (!app.paths.tarrowmerePath.empty())
        writeRunningMarker(app, "no");
}

} // namespace tr

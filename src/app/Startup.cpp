#include "app/Startup.hpp"

#include "audio/Lifecycle.hpp"
#include "audiobooks/Lifecycle.hpp"
#include "audiobooks/Scanner.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "companion/Lifecycle.hpp"
#include "display/Lifecycle.hpp"
#include "input/Lifecycle.hpp"
#include "library/Lifecycle.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/Lifecycle.hpp"
#include "radio/StationHooks.hpp"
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

// Step 17 to 19: the soundfont folder, its fallback, and the random first soundfont.
void setUpSoundfonts(App& app) {
    if (findSoundfonts(app) == 0) {
        if (app.switches.companionFolderMode) {
            app.paths.tarrowmerePath = parentFolder(app.paths.workingDirectory);
            app.paths.soundFontDirectoryPath =
                joinPath(app.paths.tarrowmerePath, "Tonegrove/SoundFonts");
        } else {
            app.paths.soundFontDirectoryPath = workFile(app, "Soundfonts");
        }
        int found = findSoundfonts(app);
        saveConfig(app);
        if (found == 0) {
            showError(app.ui, "No soundfont files found.");
            return;
        }
    }
    if (!pickInitialSoundfont(app))
        showError(app.ui, "Failed to load the selected soundfont.");
}

void loadSettingsWithFallback(App& app) {
    if (!loadMusicSettings(app, dataFile(app, "MusicSettings.json")))
        loadMusicSettings(app, workFile(app, "MusicSettings.json"));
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
    // Steps 4 to 7: random sources, bindings, hotkeys, textures, controllers.
    app.random.reseed();
    loadHotkeyBindingsWithFallback(app);
    registerGlobalHotkeys(app);
    loadDefaultTextures(app);
    openControllers(app);

    loadStats(app, dataFile(app, "Music_Player_Stats.json")); // 8; also counts this launch
    // 9: the library cache path is the data folder's musicLibraryCache.json.
    if (!loadInternetStations(app, dataFile(app, "InternetStations.json"))) // 10
        loadInternetStations(app, workFile(app, "InternetStations.json"));
    loadRecentStations(app, dataFile(app, "RecentStations.json")); // 11
    installStationHooks(app); // stream loading reaches the internet radio through these
    if (!startAudio(app))     // 12
        showError(app.ui, "Failed to initialize audio library!");
    loadSettingsWithFallback(app);                               // 13
    loadLibraryAtStartup(app);                                   // 14
    if (fileExists(dataFile(app, "MusicLibraryPlayCount.json"))) // 15
        loadPlayCounts(app, dataFile(app, "MusicLibraryPlayCount.json"));
    recountLibrary(app);
    if (!hasPlayableSong(app))
        scanDefaultMusicFolder(app);
    ConfigRecord config = loadConfig(app); // 16
    app.paths.soundFontDirectoryPath = config.soundFontDirectoryPath;
    app.paths.tarrowmerePath = config.tarrowmerePath;
    setUpSoundfonts(app);                                       // 17-19
    if (fileExists(dataFile(app, "Audio_Book_Library.json"))) { // 20
        loadAudioBookLibrary(app, dataFile(app, "Audio_Book_Library.json"));
        rebuildAudioBookIndexes(app);
    } else if (!app.settings.audioBookDirectoryPaths.empty()) {
        // No library yet but registered folders: build it on a worker, as a first scan of the
        // music folders does when there is no cache.
        logOut("Scanning audiobook folders...");
        scanAudioBookFolders(app, app.settings.audioBookDirectoryPaths, true, false);
    }
    if (!(fileExists(dataFile(app, "Custom_Stations.json")) && // 21
          loadCustomStations(app, dataFile(app, "Custom_Stations.json"))))
        useBuiltInStations(app);
    tuneFirstStation(app);
    loadEqSettings(app);
    if (app.switches.companionFolderMode) { // 22-23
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
    if (!app.paths.tarrowmerePath.empty()) // 24
        writeRunningMarker(app, "yes");
    if (app.settings.directoryPaths.empty()) // 25
        setLocalMusicEnabled(app, false);
    selectSettingsTextures(app);             // 26
    if (app.settings.randomColorPlayer != 0) // 27
        applyRandomColorScheme(app);
    applyStartupVolume(app); // 28
    recountLibrary(app);
    rebuildStationSearchNames(app);
    loadHotkeyBindingsWithFallback(app); // 29
    if (hasPlayableSong(app)) {          // 30
        if (localMusicEnabled(app))
            loadSongHistory(app, dataFile(app, "Song History.json"));
        // The favourites are read from the data folder, where shutdown writes them; the
        // working directory's copy only seeds a data folder that has none.
        if (!loadFavoritesFile(app, dataFile(app, "favorite.json")))
            loadFavoritesFile(app, workFile(app, "favorite.json"));
        applyFavoritesToLibrary(app);
        recountLibrary(app);
        startPlayback(app);
        if (app.companionSyncOnStartExit && !app.paths.tarrowmerePath.empty())
            syncCompanionFiles(app);
    }
}

void saveAllState(App& app) {
    if (app.stateSaved)
        return;
    app.stateSaved = true;
    saveStats(app, dataFile(app, "Music_Player_Stats.json")); // 1
    // 2 and 3 (timers, drawing surfaces) belong to the window layer.
    unregisterGlobalHotkeys(app);                                          // 4
    releaseTextures(app);                                                  // 5
    saveAudioBookLibrary(app, dataFile(app, "Audio_Book_Library.json"));   // 6
    saveMusicSettings(app, dataFile(app, "MusicSettings.json"));           // 7
    savePlayCounts(app, dataFile(app, "MusicLibraryPlayCount.json"));      // 8
    saveColorsIfMissing(app);                                              // 9
    saveCustomStations(app, dataFile(app, "Custom_Stations.json"));        // 10
    saveRecentStations(app, dataFile(app, "RecentStations.json"));         // 11
    saveLibraryCache(app);                                                 // 12
    if (app.companionSyncOnStartExit && !app.paths.tarrowmerePath.empty()) // 13
        syncCompanionFiles(app);
    releaseAudio(app);                                                 // 14
    closeControllers(app);                                             // 15
    rebuildFavoritesList(app);                                         // 16
    saveInternetStations(app, dataFile(app, "InternetStations.json")); // 17
    saveFavoritesFile(app, dataFile(app, "favorite.json"));            // 18
    saveSongHistory(app, dataFile(app, "Song History.json"));          // 19
    if (!app.paths.tarrowmerePath.empty())                             // 20
        writeRunningMarker(app, "no");
}

} // namespace tr

// The music library across runs of the player: the cache, the play-count file and the
// favourites list laid over one another at start-up and after a rescan, on a temporary data
// folder.

#include "app/App.hpp"
#include "app/Startup.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "library/LibraryCache.hpp"
#include "library/Lifecycle.hpp"
#include "library/Scan.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/FavoriteCommands.hpp"
#include "support/TempDir.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;

struct Lines {
    Lines() {
        setLogSink([this](bool, std::string_view line) { text.emplace_back(line); });
    }
    ~Lines() { setLogSink({}); }
    bool has(const std::string& line) const {
        return std::find(text.begin(), text.end(), line) != text.end();
    }
    std::vector<std::string> text;
};

struct LibraryStartup : ::testing::Test {
    test::TempDir home;
    fs::path work = home.path() / "work";
    fs::path music = home.path() / "music";
    fs::path data = home.path() / "Documents" / "Tarrowmere Radio v1.1";

    void SetUp() override {
        fs::create_directories(work);
        for (const char* name :
             {"MusicSettings.json", "InternetStations.json", "hotkeyConfig.json"})
            fs::copy_file(fs::path(TR_DATA_DIR) / name, work / name);
        setenv("HOME", home.str().c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_CONFIG_HOME");
    }

    void registerMusicFolder() {
        Json settings = readJsonFile((work / "MusicSettings.json").string()).value;
        settings["directoryPaths"] = Json::array({music.string()});
        ASSERT_TRUE(saveJsonFile((work / "MusicSettings.json").string(), settings));
    }

    // One run of the player through the whole start-up and shutdown orders.
    template <typename F> void run(F during) {
        RecordingUi ui;
        App app(ui, work.string(), 3u);
        ASSERT_TRUE(settleDataFolder(app));
        initializeApplication(app);
        during(app);
        saveAllState(app);
    }

    // One run through the library's own steps of those orders only (start-up 13 to 15, 28 and
    // 30; shutdown 8, 12, 16 and 18), without starting playback.
    template <typename F> void runLibrarySteps(F during) {
        RecordingUi ui;
        App app(ui, work.string(), 3u);
        ASSERT_TRUE(settleDataFolder(app));
        const std::string dataFolder = app.paths.dataFolder;
        auto dataFile = [&](const char* name) { return joinPath(dataFolder, name); };
        if (!loadMusicSettings(app, dataFile("MusicSettings.json")))
            loadMusicSettings(app, joinPath(work.string(), "MusicSettings.json"));
        loadLibraryAtStartup(app);
        if (fileExists(dataFile("MusicLibraryPlayCount.json")))
            loadPlayCounts(app, dataFile("MusicLibraryPlayCount.json"));
        recountLibrary(app);
        if (!hasPlayableSong(app))
            scanDefaultMusicFolder(app);
        recountLibrary(app);
        if (hasPlayableSong(app)) {
            if (!loadFavoritesFile(app, dataFile("favorite.json")))
                loadFavoritesFile(app, joinPath(work.string(), "favorite.json"));
            applyFavoritesToLibrary(app);
            recountLibrary(app);
        }
        during(app);
        saveMusicSettings(app, dataFile("MusicSettings.json"));
        savePlayCounts(app, dataFile("MusicLibraryPlayCount.json"));
        saveLibraryCache(app);
        rebuildFavoritesList(app);
        saveFavoritesFile(app, dataFile("favorite.json"));
    }

    static Song* find(App& app, const std::string& fileName) {
        for (Playlist& p : app.library.playlists)
            for (Song& s : p.songs)
                if (fileNameOf(s.songPath) == fileName)
                    return &s;
        return nullptr;
    }
    static Playlist* album(App& app, const std::string& name) {
        for (Playlist& p : app.library.playlists)
            if (p.albumName == name)
                return &p;
        return nullptr;
    }
};

TEST_F(LibraryStartup, WhichValuesSurviveWhat) {
    const std::string accented = "Caf\xE9.mp3"; // a Latin-1 name: not UTF-8
    const std::vector<std::string> files = {"Rock/a.mp3", "Rock/deep/b.mid", "Jazz/" + accented};
    for (const std::string& file : files) {
        fs::create_directories((music / file).parent_path());
        std::ofstream(music / file) << "x";
    }
    registerMusicFolder();

    // First run: no cache, so the registered folder is scanned.
    {
        Lines lines;
        runLibrarySteps([&](App& app) {
            ASSERT_EQ(app.library.counts.songCount, 3);
            ASSERT_EQ(app.library.counts.playlistCount, 2);
            find(app, "a.mp3")->playCount = 4;
            find(app, accented)->playCount = 6;
            find(app, "b.mid")->isFavorite = 1;
            find(app, "b.mid")->favoriteCount = 3;
            album(app, "Rock")->iRadioMode = 1;
        });
        EXPECT_TRUE(lines.has("Music library cache is empty or couldn't be loaded."));
        EXPECT_TRUE(lines.has("Updating music library from directories..."));
    }
    ASSERT_TRUE(fs::exists(data / "musicLibraryCache.json"));
    ASSERT_TRUE(fs::exists(data / "MusicLibraryPlayCount.json"));
    ASSERT_TRUE(fs::exists(data / "favorite.json"));

    // Second run: the cache brings back every field, the non-UTF-8 song included.
    runLibrarySteps([&](App& app) {
        ASSERT_EQ(app.library.counts.songCount, 3);
        EXPECT_EQ(find(app, "a.mp3")->playCount, 4);
        ASSERT_NE(find(app, accented), nullptr);
        EXPECT_EQ(find(app, accented)->playCount, 6);
        EXPECT_EQ(find(app, "b.mid")->favoriteCount, 3);
        EXPECT_EQ(album(app, "Rock")->iRadioMode, 1);
        EXPECT_EQ(app.library.counts.favoriteSongCount, 1);

        // A rescan as the library folders window makes it: every counter from the scan is 0,
        // then the play-count file and the favourites list lay theirs back by file name; a
        // playlist's radio mode lives only in the cache.
        std::ofstream(music / "Rock" / "new.mp3") << "x";
        rescanMusicLibrary(app);
        EXPECT_EQ(find(app, "a.mp3")->playCount, 0);
        loadPlayCounts(app, (data / "MusicLibraryPlayCount.json").string());
        applyFavoritesToLibrary(app);
        recountLibrary(app);
        EXPECT_EQ(find(app, "a.mp3")->playCount, 4);
        EXPECT_EQ(find(app, accented)->playCount, 6);
        EXPECT_EQ(find(app, "new.mp3")->playCount, 0);
        EXPECT_EQ(find(app, "b.mid")->isFavorite, 1);
        EXPECT_EQ(find(app, "b.mid")->favoriteCount, 3);
        EXPECT_EQ(album(app, "Rock")->iRadioMode, 0);
        EXPECT_EQ(app.library.counts.songCount, 4);
    });

    // Third run without the cache: the rescan at start-up loses the counters, and the data
    // folder's play counts and favourites bring them back.
    fs::remove(data / "musicLibraryCache.json");
    runLibrarySteps([&](App& app) {
        ASSERT_EQ(app.library.counts.songCount, 4);
        EXPECT_EQ(find(app, "a.mp3")->playCount, 4);
        EXPECT_EQ(find(app, accented)->playCount, 6);
        EXPECT_EQ(find(app, "b.mid")->favoriteCount, 3);
        EXPECT_EQ(app.library.counts.favoriteSongCount, 1);
    });
}

TEST_F(LibraryStartup, WorkingDirectoryFavoritesOnlySeedAnEmptyDataFolder) {
    fs::create_directories(music / "Rock");
    std::ofstream(music / "Rock" / "a.mp3") << "x";
    std::ofstream(music / "Rock" / "b.mp3") << "x";
    registerMusicFolder();
    auto favoritesFor = [](const char* path) {
        return Json{{"favorites", Json::array({{{"favoriteCount", 2},
                                                {"plistIndex", 0},
                                                {"songIndex", 0},
                                                {"songPath", path},
                                                {"songType", 3}}})}};
    };
    ASSERT_TRUE(saveJsonFile((work / "favorite.json").string(), favoritesFor("/x/A.MP3")));
    runLibrarySteps([&](App& app) { EXPECT_EQ(find(app, "a.mp3")->favoriteCount, 2); });

    // The data folder now holds the favourites; the working directory's copy is not read again.
    ASSERT_TRUE(saveJsonFile((work / "favorite.json").string(), favoritesFor("/x/b.mp3")));
    fs::remove(data / "musicLibraryCache.json");
    runLibrarySteps([&](App& app) {
        EXPECT_EQ(find(app, "a.mp3")->favoriteCount, 2);
        EXPECT_EQ(find(app, "b.mp3")->favoriteCount, 0);
    });
}

TEST_F(LibraryStartup, NoFoldersAndNoCacheFallsBackToTheDefaultFolder) {
    fs::create_directories(work / "Music" / "Local");
    std::ofstream(work / "Music" / "Local" / "song.xm") << "x";
    Lines lines;
    run([&](App& app) {
        ASSERT_EQ(app.library.playlists.size(), 1u);
        EXPECT_EQ(app.library.playlists[0].albumName, "Local");
        EXPECT_EQ(app.library.counts.trackerSongCount, 1);
    });
    EXPECT_TRUE(lines.has("Music library cache is empty or couldn't be loaded."));
    EXPECT_TRUE(lines.has("No directory paths available to update music library."));
    EXPECT_TRUE(
        lines.has("Successfully saved cache to " + (data / "musicLibraryCache.json").string()));
}

TEST(LibraryFavoriteCommands, TargetTheCurrentSongOrStationAndNothingOutOfRange) {
    RecordingUi ui;
    App app(ui, "/nonexistent", 1u);
    app.library.playlists.resize(1);
    app.library.playlists[0].songs = {{"/m/a.mp3", 0, 2, 0, MusicType::Mp3},
                                      {"/m/b.mp3", 0, 0, 0, MusicType::Mp3}};
    app.radio.internetStations.resize(2);
    app.audio.loadedPlaylistIndex = 0;
    app.audio.loadedSongIndex = 1;
    app.audio.currentSongPath = "/m/b.mp3";
    Song& b = app.library.playlists[0].songs[1];

    favoriteCountUp(app);
    favoriteCountUp(app);
    EXPECT_EQ(b.favoriteCount, 2);
    favoriteCountDown(app);
    favoriteCountDown(app);
    EXPECT_EQ(b.isFavorite, 0);
    setFavoriteCount(app, 10);
    EXPECT_EQ(b.isFavorite, 1);
    EXPECT_EQ(b.favoriteCount, 10);

    // Internet-radio mode: the bindings do nothing, the window sets the station's count.
    app.stations.player.pickIsStation = true;
    app.stations.player.currentKind = ItemKind::InternetStation;
    app.stations.player.internetStationIndex = 1;
    favoriteCountUp(app);
    EXPECT_EQ(b.favoriteCount, 10);
    setFavoriteCount(app, 4);
    EXPECT_EQ(app.radio.internetStations[1].favorite, 1);
    EXPECT_EQ(app.radio.internetStations[1].favoriteCount, 4);
    app.stations.player.internetStationIndex = 2; // names nothing
    setFavoriteCount(app, 9);

    app.stations.player.pickIsStation = false;
    app.stations.player.currentKind = ItemKind::Mp3;
    app.audio.loadedSongIndex = 5; // from before a rebuild
    favoriteCountUp(app);
    setFavoriteCount(app, 3);
    EXPECT_EQ(b.favoriteCount, 10);

    app.stations.player.weightedSongCount = 12;
    clearAllFavorites(app);
    EXPECT_EQ(b.favoriteCount, 0);
    EXPECT_EQ(app.radio.internetStations[1].favoriteCount, 0);
    EXPECT_EQ(app.stations.player.weightedSongCount, 0);
    EXPECT_EQ(app.library.playlists[0].songs[0].playCount, 2);
}

} // namespace
} // namespace tr

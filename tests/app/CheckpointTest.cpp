// Checkpoints on a real App in a temporary data folder, driven by a hand-set statistics clock.

#include "app/Checkpoint.hpp"
#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "library/Lifecycle.hpp"
#include "library/Stats.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/FavoriteCommands.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kSecond = kTicksPerSecond;

class Checkpoints : public ::testing::Test {
protected:
    Checkpoints() : app(ui, data.str(), 7u) {
        app.paths.dataFolder = data.str();
        app.stations.stats.clock = [this] { return now; };
        app.library.playlists = {
            Playlist{"Songs",
                     {Song{"/music/Songs/first.mid", 0, 3, 0},
                      Song{"/music/Songs/second.mp3", 0, 5, 0, MusicType::Mp3}},
                     2}};
        recountLibrary(app);
        app.audio.loadedPlaylistIndex = 0;
        app.audio.loadedSongIndex = 1;
        app.audio.currentSongPath = "/music/Songs/second.mp3";
        // As start-up leaves them when the data folder held neither file.
        app.library.playCountsOwnFile = app.library.favoritesOwnFile = true;
    }
    std::string file(const char* name) const { return (data.path() / name).string(); }
    // Runs timer-1 ticks up to `seconds` after start-up and waits for the writers.
    void tickAt(int64_t seconds) {
        now = seconds * kSecond;
        checkpointTick(app);
        app.workers.joinAll();
    }

    RecordingUi ui;
    test::TempDir data;
    int64_t now = 0;
    App app;
};

TEST_F(Checkpoints, EveryFiveMinutesTheFourFilesAreWrittenFromASnapshot) {
    loadStats(app, file("Music_Player_Stats.json")); // none yet: this run's totals
    loadSongHistory(app, file("Song History.json"));
    app.stations.songHistory = {{0, 0, 0}, {1, 1, 0}};
    tickAt(0);
    tickAt(299);
    EXPECT_FALSE(fs::exists(file("Music_Player_Stats.json")));

    tickAt(300);
    JsonRead stats = readJsonFile(file("Music_Player_Stats.json"));
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats.value["totalRunTimeSeconds"], 300);
    EXPECT_EQ(stats.value["launchCount"], 1);
    // The live record is left alone: the exit adds the whole run once.
    EXPECT_EQ(app.stations.stats.record.totalRunTimeSeconds, 0u);

    JsonRead history = readJsonFile(file("Song History.json"));
    ASSERT_TRUE(history.ok());
    EXPECT_EQ(history.value["songs"].size(), 2u);
    JsonRead counts = readJsonFile(file("MusicLibraryPlayCount.json"));
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts.value[1]["playCount"], 5);
    EXPECT_TRUE(readJsonFile(file("favorite.json")).value.is_null());

    // The next one is due five minutes after this one, not after start-up.
    app.stations.songHistory.push_back({2, 0, 0});
    tickAt(599);
    EXPECT_EQ(readJsonFile(file("Song History.json")).value["songs"].size(), 2u);
    tickAt(600);
    EXPECT_EQ(readJsonFile(file("Song History.json")).value["songs"].size(), 3u);
    EXPECT_EQ(readJsonFile(file("Music_Player_Stats.json")).value["totalRunTimeSeconds"], 600);
}

TEST_F(Checkpoints, AFavouriteChangeIsWrittenAtTheNextTick) {
    tickAt(0);
    setFavoriteCount(app, 4);
    tickAt(1);
    JsonRead favorites = readJsonFile(file("favorite.json"));
    ASSERT_TRUE(favorites.ok());
    ASSERT_EQ(favorites.value["favorites"].size(), 1u);
    EXPECT_EQ(favorites.value["favorites"][0]["songPath"], "/music/Songs/second.mp3");
    EXPECT_EQ(favorites.value["favorites"][0]["favoriteCount"], 4);

    clearAllFavorites(app);
    tickAt(2);
    EXPECT_TRUE(readJsonFile(file("favorite.json")).value.is_null());
}

TEST_F(Checkpoints, FilesTheRunDidNotReadAreLeftAlone) {
    // Statistics and history were never loaded; the play counts and the favourites could not
    // be matched with this run's library.
    const std::string stored = "{\"kept\": true}";
    for (const char* name : {"Music_Player_Stats.json", "Song History.json",
                             "MusicLibraryPlayCount.json", "favorite.json"})
        data.write(name, stored);
    app.library.playCountsOwnFile = app.library.favoritesOwnFile = false;
    tickAt(0);
    tickAt(300);
    clearAllFavorites(app);
    tickAt(301);
    for (const char* name : {"Music_Player_Stats.json", "Song History.json",
                             "MusicLibraryPlayCount.json", "favorite.json"})
        EXPECT_EQ(test::readFile(data.path() / name), stored) << name;
}

TEST_F(Checkpoints, NothingIsWrittenOnceTheExitHasBegun) {
    loadStats(app, file("Music_Player_Stats.json"));
    tickAt(0);
    closeCheckpoints(app);
    startCheckpoint(app);
    app.workers.joinAll();
    EXPECT_FALSE(fs::exists(file("Music_Player_Stats.json")));
    EXPECT_FALSE(fs::exists(file("favorite.json")));
}

} // namespace
} // namespace tr

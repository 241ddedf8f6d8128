// The real program playing for six minutes, then killed without warning: the checkpoints left
// statistics, a history and play counts at most five minutes old, and every stored file parses.

#include "audio/PlayerFixture.hpp"
#include "common/JsonFile.hpp"
#include "support/PlayerProcess.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

#ifdef TR_PLAYER_PATH
TEST(CheckpointProgram, AKillAfterSixMinutesLosesAtMostFive) {
    TempDir home;
    const fs::path music = home.path() / "music";
    fs::create_directories(music / "Mix");
    for (const std::string& file :
         {media().mp3, media().flac, media().m4a, media().midi, media().module})
        fs::copy_file(file, music / "Mix" / fs::path(file).filename());
    PlayerHome player = layOutPlayerHome(
        home.path(), TR_DATA_DIR, {music},
        Json{{"FADE_DURATION_MS", 300}, {"songPlayDurationMin", 11}, {"songPlayDurationMax", 12}});

    RunningPlayer running(TR_PLAYER_PATH, home.path(), player.work);
    ASSERT_GT(running.pid(), 0);
    const int killedAfter = 360;
    std::this_thread::sleep_for(std::chrono::seconds(killedAfter));
    running.signal(SIGKILL);
    ASSERT_EQ(running.waitForExit(std::chrono::seconds(20)), 128 + SIGKILL);

    for (const auto& entry : fs::directory_iterator(player.dataFolder)) {
        const bool stored = entry.path().extension() == ".json";
        EXPECT_TRUE(!stored || readJsonFile(entry.path().string()).ok()) << entry.path();
    }

    JsonRead stats = readJsonFile((player.dataFolder / "Music_Player_Stats.json").string());
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats.value["launchCount"], 1);
    const auto runTime = stats.value["totalRunTimeSeconds"].get<int>();
    EXPECT_GE(runTime, killedAfter - 300);
    EXPECT_LE(runTime, killedAfter);
    // 11 to 12 s excerpts: a checkpoint after five minutes holds about 25 of them.
    JsonRead history = readJsonFile((player.dataFolder / "Song History.json").string());
    ASSERT_TRUE(history.ok());
    ASSERT_TRUE(history.value.is_object());
    EXPECT_GE(history.value["songs"].size(), 10u);
    EXPECT_GE(stats.value["totalSongsPlayed"].get<int>(), 10);
    JsonRead counts = readJsonFile((player.dataFolder / "MusicLibraryPlayCount.json").string());
    ASSERT_TRUE(counts.ok());
    int played = 0;
    for (const Json& song : counts.value)
        played += song["playCount"].get<int>();
    EXPECT_GE(played, 10);
}
#endif

} // namespace
} // namespace tr::test

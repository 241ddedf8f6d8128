// The real program, started with a settings file that registers a generated music folder and
// short play times, plays through songs and writes their history when it is terminated.

#include "audio/PlayerFixture.hpp"
#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"
#include "support/PlayerProcess.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

#ifdef TR_PLAYER_PATH
TEST(Program, PlaysThroughSongsAndWritesTheirHistoryAtTermination) {
    if (!fs::exists(TR_PLAYER_PATH))
        GTEST_SKIP() << "the program is not built";
    TempDir home;
    const fs::path work = home.path() / "work";
    const fs::path dataFolder = home.path() / "Documents" / "Tarrowmere Radio v1.1";
    fs::create_directories(work / "Music");
    fs::create_directories(work / "Soundfonts");
    fs::create_symlink(kTimSoundfont, work / "Soundfonts" / "TimGM6mb.sf2");
    for (const char* name : {"MusicSettings.json", "hotkeyConfig.json"})
        fs::copy_file(fs::path(TR_DATA_DIR) / name, work / name);
    fs::create_directories(dataFolder);
    // No internet station: the test never leaves this machine.
    ASSERT_TRUE(saveJsonFile((dataFolder / "InternetStations.json").string(), nullptr));

    // A music folder of its own: one playlist of every kind.
    const fs::path music = home.path() / "music";
    fs::create_directories(music / "Mix");
    for (const std::string& file :
         {media().mp3, media().flac, media().m4a, media().midi, media().module})
        fs::copy_file(file, music / "Mix" / fs::path(file).filename());

    Json settings = readJsonFile((fs::path(TR_DATA_DIR) / "MusicSettings.json").string()).value;
    settings["directoryPaths"] = Json::array({music.string()});
    settings["FADE_DURATION_MS"] = 300;
    settings["songPlayDurationMin"] = 11; // long enough to be counted as played
    settings["songPlayDurationMax"] = 12;
    settings["rawRadio"] = 0;
    settings["versionCheck"] = false;
    ASSERT_TRUE(saveJsonFile((dataFolder / "MusicSettings.json").string(), settings));

    pid_t pid = startPlayer(TR_PLAYER_PATH, home.path(), work);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    kill(pid, SIGTERM);
    ASSERT_EQ(waitForExit(pid, std::chrono::seconds(20)), 0);

    JsonRead history = readJsonFile((dataFolder / "Song History.json").string());
    ASSERT_TRUE(history.ok());
    ASSERT_TRUE(history.value.is_object());
    const Json& songs = history.value["songs"];
    ASSERT_TRUE(songs.is_array());
    // 30 s of 11 to 12 s excerpts: at least two songs played through and one playing.
    EXPECT_GE(songs.size(), 3u);
    for (const Json& entry : songs) {
        EXPECT_EQ(entry["plistIndex"], 0);
        EXPECT_GE(entry["songIndex"].get<int>(), 0);
        EXPECT_LE(entry["songIndex"].get<int>(), 4);
    }
}
#endif

} // namespace
} // namespace tr::test

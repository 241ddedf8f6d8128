// The companion build of the program, as the game meets it: started from a folder inside the
// game's folder, it announces itself, publishes what it plays, runs the commands the game drops
// and says goodbye when it is terminated.

#include "audio/PlayerFixture.hpp"
#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"
#include "support/PlayerProcess.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace tr::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The fixed fields of songInfo.txt, after its two texts; empty when the file is too short.
struct SongInfoFields {
    size_t size = 0, n1 = 0, n2 = 0;
    float volume = 0;
    int32_t fade = 0, maxTime = 0;
};

std::optional<SongInfoFields> readSongInfo(const fs::path& path) {
    const std::string b = readFile(path);
    SongInfoFields f;
    f.size = b.size();
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    if (b.size() < 4)
        return std::nullopt;
    f.n1 = u32(0);
    if (b.size() < 8 + f.n1)
        return std::nullopt;
    f.n2 = u32(4 + f.n1);
    const size_t fixed = 8 + f.n1 + f.n2;
    if (b.size() < fixed + 112)
        return std::nullopt;
    std::memcpy(&f.volume, b.data() + fixed + 32, 4);
    std::memcpy(&f.fade, b.data() + fixed + 40, 4);
    std::memcpy(&f.maxTime, b.data() + fixed + 72, 4);
    return f;
}

// Ends the player if the test leaves early: it must not outlive the test's folders.
struct Running {
    pid_t pid;
    ~Running() {
        if (pid > 0)
            waitForExit(pid, std::chrono::seconds(0));
    }
};

#ifdef TR_COMPANION_PLAYER_PATH
TEST(CompanionProgram, MarkerSongInfoAndCommandsWhileItRuns) {
    TempDir home;
    const fs::path game = home.path() / "game";
    const fs::path work = game / "Tarrowmere Radio";
    const fs::path dataFolder = home.path() / "Documents" / "Tarrowmere Radio v1.1";
    fs::create_directories(work);
    fs::create_directories(game / "Tonegrove" / "SoundFonts");
    fs::create_symlink(kTimSoundfont, game / "Tonegrove" / "SoundFonts" / "TimGM6mb.sf2");
    // The game's own music folders, which the companion build registers on its first start.
    const fs::path album = game / "Tonegrove" / "Mp3 Songs" / "Tones";
    fs::create_directories(album);
    fs::copy_file(media().mp3, album / "tone.mp3");
    fs::copy_file(media().flac, album / "tone.flac");
    for (const char* name : {"MusicSettings.json", "hotkeyConfig.json"})
        fs::copy_file(fs::path(TR_DATA_DIR) / name, work / name);
    fs::create_directories(dataFolder);
    ASSERT_TRUE(saveJsonFile((dataFolder / "InternetStations.json").string(), nullptr));
    Json settings = readJsonFile((fs::path(TR_DATA_DIR) / "MusicSettings.json").string()).value;
    settings["directoryPaths"] = Json::array();
    settings["versionCheck"] = false;
    ASSERT_TRUE(saveJsonFile((dataFolder / "MusicSettings.json").string(), settings));

    Running player{startPlayer(TR_COMPANION_PLAYER_PATH, home.path(), work)};
    const pid_t pid = player.pid;
    ASSERT_GT(pid, 0);
    const fs::path marker = game / "MusicRunning.txt";
    const fs::path songInfo = game / "songInfo.txt";
    EXPECT_TRUE(waitFor([&] { return readFile(marker) == "yes" && fs::exists(songInfo); },
                        std::chrono::seconds(60)));
    std::optional<SongInfoFields> info = readSongInfo(songInfo);
    ASSERT_TRUE(info);
    EXPECT_GT(info->n1, 0u); // the song's title
    EXPECT_EQ(info->size, 120 + info->n1 + info->n2);
    EXPECT_TRUE(fs::exists(game / "MusicLibraryCache.txt"));
    EXPECT_NE(readFile(game / "MusicPaths.txt").find("Mp3 Songs"), std::string::npos);

    // The game writes its batch whole.
    std::ofstream(game / "commands.tmp") << "VOL 0.25\nsongPlayDurationMax 77\nFADE_DURATION_MS "
                                            "1234\n";
    fs::rename(game / "commands.tmp", game / "commands.txt");
    const auto written = Clock::now();
    EXPECT_TRUE(waitFor(
        [&] {
            info = readSongInfo(songInfo);
            return info && info->fade == 1234 && info->maxTime == 77 && info->volume == 0.25f &&
                   readFile(game / "commands.txt").empty();
        },
        std::chrono::seconds(20)));
    // Timing is measured by bench/companion; this only reports it.
    std::cout
        << "commands took effect after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - written).count()
        << " ms\n";

    kill(pid, SIGTERM);
    player.pid = 0;
    ASSERT_EQ(waitForExit(pid, std::chrono::seconds(30)), 0);
    EXPECT_EQ(readFile(marker), "no");
}
#endif

} // namespace
} // namespace tr::test

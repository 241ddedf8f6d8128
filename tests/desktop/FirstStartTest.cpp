// The very first start of a new user, who has registered no folder and has no settings yet: the
// player takes their Music folder when it holds music, else plays the demo songs it ships.

#include "audio/PlayerFixture.hpp"
#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"
#include "support/PlayerProcess.hpp"
#include "support/TempDir.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace tr::test {
namespace {

#ifdef TR_PLAYER_PATH

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        // The shipped defaults and the demo songs, as an installed player has them; an empty
        // station list keeps the test on this machine.
        fs::create_directories(work / "Soundfonts");
        fs::create_symlink(kTimSoundfont, work / "Soundfonts" / "TimGM6mb.sf2");
        for (const char* name : {"MusicSettings.json", "hotkeyConfig.json"})
            fs::copy_file(fs::path(TR_DATA_DIR) / name, work / name);
        fs::copy(fs::path(TR_DATA_DIR) / "textures", work / "textures",
                 fs::copy_options::recursive);
        fs::copy(fs::path(TR_DATA_DIR) / "demo", work / "demo", fs::copy_options::recursive);
        ASSERT_TRUE(saveJsonFile((work / "InternetStations.json").string(), nullptr));
    }

    // Starts the player, lets it play, ends it as the desktop does. The folders it registered
    // and the songs of its history.
    void runOnce() {
        PlayerOptions options;
        options.output = home.path() / "out.txt";
        options.errors = home.path() / "err.txt";
        RunningPlayer player(TR_PLAYER_PATH, home.path(), work, options);
        ASSERT_TRUE(waitForLine(options.output, "Loading next song", 30s))
            << readFile(options.output) << readFile(options.errors);
        std::this_thread::sleep_for(2s);
        player.signal(SIGTERM);
        ASSERT_EQ(player.waitForExit(30s), 0);
        Json settings = readJsonFile((data() / "MusicSettings.json").string()).value;
        folders = settings["directoryPaths"];
        weights = {settings["rawMIDI"], settings["rawMP3"], settings["rawTracker"]};
        // The history names songs by their place in the library, which holds only the
        // registered folders' songs.
        played = readJsonFile((data() / "Song History.json").string()).value["songs"].size();
    }
    fs::path data() const { return home.path() / "Documents" / "Tarrowmere Radio v1.1"; }

    TempDir home;
    fs::path work = home.path() / "work";
    Json folders;
    std::vector<int> weights;
    std::size_t played = 0;
};

TEST_F(FirstStart, PlaysTheUsersMusicFolder) {
    const fs::path music = home.path() / "Music";
    fs::create_directories(music / "Album");
    for (const std::string& file : {media().midi, media().module, media().mp3})
        fs::copy_file(file, music / "Album" / fs::path(file).filename());
    runOnce();
    EXPECT_EQ(folders, Json::array({music.string()}));
    EXPECT_EQ(weights, (std::vector<int>{50, 50, 50}));
    EXPECT_GE(played, 1u);
    EXPECT_EQ(linesWith(home.path() / "out.txt", "Registered the music folder").size(), 1u);
}

TEST_F(FirstStart, WithoutMusicPlaysTheDemoSongs) {
    fs::create_directories(home.path() / "Music"); // there, but empty
    runOnce();
    EXPECT_EQ(folders, Json::array({(work / "demo").string()}));
    EXPECT_GE(played, 1u);

    // The user's own settings now exist: a second start keeps what they hold.
    const fs::path music = home.path() / "Music";
    fs::create_directories(music / "Album");
    fs::copy_file(media().midi, music / "Album" / "song.mid");
    runOnce();
    EXPECT_EQ(folders, Json::array({(work / "demo").string()}));
}

#endif

} // namespace
} // namespace tr::test

// Starting the game: through the window's menu and the launch hotkey with a recording
// launcher, and once for real with a script in a folder whose name a shell would misread.

#include "companion/Launch.hpp"
#include "app/App.hpp"
#include "audio/PlayerFixture.hpp"
#include "platform/keys/Keys.hpp"
#include "platform/process/Launcher.hpp"
#include "ui/Commands.hpp"
#include "ui/RecordingWindow.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

void makeExecutable(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
}

class Launch : public PlayerFixture {
protected:
    void SetUp() override {
        useLibrary({{media().mp3, media().flac}});
        app->paths.tarrowmerePath = (data.path() / "game").string();
        fs::create_directories(app->paths.tarrowmerePath);
        app->companion.launcher = &launcher;
    }
    std::string game() const { return app->paths.tarrowmerePath + "/Tarrowmere"; }
    void menu(int id) {
        WindowContext ctx{*app, window, keys};
        menuCommand(ctx, id);
    }
    void hotkey(int id) {
        WindowContext ctx{*app, window, keys};
        hotkeyCommand(ctx, id);
    }

    RecordingLauncher launcher;
    RecordingWindow window;
    RecordingKeys keys;
};

TEST_F(Launch, MenuSyncsOnceAndStartsTheGameInItsFolder) {
    makeExecutable(game(), "#!/bin/sh\n");
    menu(23);
    ASSERT_EQ(launcher.requests.size(), 1u);
    const LaunchRequest& r = launcher.requests[0];
    EXPECT_EQ(r.program, game());
    EXPECT_EQ(r.arguments, std::vector<std::string>{game()});
    EXPECT_EQ(r.workingFolder, app->paths.tarrowmerePath);
    EXPECT_EQ(app->companion.gameExecutable, game());
    EXPECT_TRUE(fs::exists(app->paths.tarrowmerePath + "/MusicLibraryCache.txt"));
    EXPECT_EQ(log.count("Error launching"), 0);
}

TEST_F(Launch, WhatCannotBeStartedIsOneLineAndNoLaunch) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string line;
    };
    const Case cases[] = {
        {"missing", [] {}, "Error launching the game: No such file or directory"},
        {"not executable", [&] { std::ofstream(game()) << "data"; },
         "Error launching the game: Permission denied"},
        {"a folder", [&] { fs::create_directory(game()); },
         "Error launching the game: not a regular file"},
    };
    for (const Case& c : cases) {
        fs::remove_all(game());
        c.prepare();
        log.clear();
        launchCompanionGame(*app);
        EXPECT_EQ(log.count(c.line), 1) << c.name;
    }
    EXPECT_TRUE(launcher.requests.empty());

    // The system refuses to start it.
    fs::remove_all(game());
    makeExecutable(game(), "#!/bin/sh\n");
    launcher.failure = "Exec format error";
    log.clear();
    menu(23);
    EXPECT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Error launching the game: Exec format error"});
}

TEST_F(Launch, NoGameFolderNoLaunch) {
    app->paths.tarrowmerePath.clear();
    menu(23);
    menu(18);
    menu(25);
    EXPECT_TRUE(launcher.requests.empty());
    EXPECT_EQ(log.count("Error launching"), 0);
}

TEST_F(Launch, HotkeyMarksStartsTheGameAndPlaysOneNewSong) {
    makeExecutable(game(), "#!/bin/sh\n");
    startPlaying();
    // Every song loaded counts a play.
    auto plays = [&] {
        int n = 0;
        for (const Song& s : app->library.playlists[0].songs)
            n += s.playCount;
        return n;
    };
    ASSERT_EQ(plays(), 1);
    hotkey(99);
    settleLoad(); // the new song loads on a worker
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(readFile(app->paths.tarrowmerePath + "/MusicRunning.txt"), "yes");
    EXPECT_TRUE(fs::exists(app->paths.tarrowmerePath + "/SongFavs.txt"));
    EXPECT_EQ(plays(), 2);
    ASSERT_NE(playing(), 0u);
    EXPECT_EQ(eng().channelState(playing()), engine::ChannelState::Playing);
}

TEST_F(Launch, HotkeyWithoutGameFolderStartsAndStopsTheAudio) {
    app->paths.tarrowmerePath.clear();
    startPlaying();
    hotkey(99);
    EXPECT_EQ(app->audio.engine, nullptr);
    hotkey(99);
    ASSERT_NE(app->audio.engine, nullptr);
    EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(Launch, TimerThreeRunsTheChannelOnlyWithTheLinkOnAndAGameFolder) {
    startPlaying();
    const fs::path folder = app->paths.tarrowmerePath;
    data.write("game/commands.txt", "rawFav 21\n");
    WindowContext ctx{*app, window, keys};
    timerTick(ctx, kTimerInput);
    EXPECT_FALSE(fs::exists(folder / "songInfo.txt")); // the standard build: no link
    app->companionLinkEnabled = true;
    app->paths.tarrowmerePath.clear();
    timerTick(ctx, kTimerInput);
    EXPECT_FALSE(fs::exists("songInfo.txt")); // not in the working directory either
    app->paths.tarrowmerePath = folder.string();
    timerTick(ctx, kTimerInput);
    EXPECT_EQ(app->settings.rawFav, 21);
    EXPECT_EQ(readFile(folder / "commands.txt"), "");
    EXPECT_TRUE(fs::exists(folder / "songInfo.txt"));
}

// The real launcher. The folder's name holds what a shell would expand, split or run; the
// script records where it runs, its arguments, and whether a descriptor of ours reached it.
TEST(SpawnLauncher, RunsTheProgramAsItIsWithNothingOfOurs) {
    TempDir root;
    const fs::path folder = root.path() / "My Game 'one' \"two\" $(touch pwned) `touch pwned2`; x";
    const fs::path script = folder / "Tarrowmere";
    const int ours = ::open(root.path().c_str(), O_RDONLY); // deliberately inheritable
    ASSERT_GE(ours, 0);
    makeExecutable(script, "#!/bin/sh\n"
                           "{ pwd; echo \"$#\"; echo \"$0\";\n"
                           "  if [ -e /proc/$$/fd/" +
                               std::to_string(ours) +
                               " ]; then echo leaked; else echo clean; fi; } > ran.tmp\n"
                               "mv ran.tmp ran.txt\n");
    SpawnLauncher launcher;
    EXPECT_EQ(launcher.launch({script.string(), {script.string()}, folder.string()}), "");
    ::close(ours);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(folder / "ran.txt") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(readFile(folder / "ran.txt"),
              folder.string() + "\n0\n" + script.string() + "\nclean\n");
    for (const fs::path& where : {root.path(), folder, fs::current_path()})
        for (const char* name : {"pwned", "pwned2"})
            EXPECT_FALSE(fs::exists(where / name)) << where / name;

    EXPECT_EQ(launcher.launch({(folder / "missing").string(), {"missing"}, folder.string()}),
              "No such file or directory");
}

} // namespace
} // namespace tr::test

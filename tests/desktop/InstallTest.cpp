// `cmake --install` into a temporary prefix: the installed program, started from a folder that
// holds nothing of it, finds its shipped defaults and plays the demo songs.

#include "common/JsonFile.hpp"
#include "support/PlayerProcess.hpp"
#include "support/TempDir.hpp"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

#ifdef TR_PLAYER_PATH
TEST(Install, TheInstalledProgramRunsFromAnyFolderAndPlaysTheDemoSongs) {
    TempDir root;
    const fs::path prefix = root.path() / "prefix";
    const std::string install = std::string("'") + TR_CMAKE + "' --install '" + TR_BUILD_DIR +
                                "' --prefix '" + prefix.string() + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);

    const fs::path program = prefix / "bin" / "tarrowmere-radio";
    const fs::path share = prefix / "share" / "tarrowmere-radio";
    const fs::path entry = prefix / "share" / "applications" / "tarrowmere-radio.desktop";
    ASSERT_TRUE(fs::exists(program));
    EXPECT_TRUE(fs::exists(share / "MusicSettings.json"));
    EXPECT_TRUE(fs::exists(share / "textures" / "LCD.bmp"));
    EXPECT_TRUE(fs::exists(prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" /
                           "tarrowmere-radio.svg"));
    ASSERT_TRUE(fs::exists(entry));
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
        EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0);
    }

    // A user whose settings register the installed demo folder, in a folder of their own.
    const fs::path home = root.path() / "home", elsewhere = root.path() / "elsewhere";
    const fs::path dataFolder = home / "Documents" / "Tarrowmere Radio v1.1";
    fs::create_directories(elsewhere);
    fs::create_directories(dataFolder);
    ASSERT_TRUE(saveJsonFile((dataFolder / "InternetStations.json").string(), nullptr));
    Json settings = readJsonFile((share / "MusicSettings.json").string()).value;
    settings["directoryPaths"] = Json::array({(share / "demo").string()});
    settings["FADE_DURATION_MS"] = 300;
    settings["songPlayDurationMin"] = 11;
    settings["songPlayDurationMax"] = 12;
    settings["rawRadio"] = 0;
    settings["versionCheck"] = false;
    ASSERT_TRUE(saveJsonFile((dataFolder / "MusicSettings.json").string(), settings));

    RunningPlayer running(program.c_str(), home, elsewhere);
    ASSERT_GT(running.pid(), 0);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    running.signal(SIGTERM);
    ASSERT_EQ(running.waitForExit(std::chrono::seconds(20)), 0);

    // The soundfont folder of the shipped defaults was found and used.
    JsonRead config = readJsonFile((dataFolder / "config.json").string());
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config.value["soundFontDirectoryPath"], (share / "Soundfonts").string());
    // Demo songs played through: counted in the history and the play counts.
    JsonRead history = readJsonFile((dataFolder / "Song History.json").string());
    ASSERT_TRUE(history.ok());
    ASSERT_TRUE(history.value.is_object());
    EXPECT_GE(history.value["songs"].size(), 3u);
    JsonRead counts = readJsonFile((dataFolder / "MusicLibraryPlayCount.json").string());
    ASSERT_TRUE(counts.ok());
    int played = 0;
    for (const Json& song : counts.value)
        played += song["playCount"].get<int>();
    EXPECT_GE(played, 3);
    EXPECT_EQ(counts.value.size(), 5u);
    EXPECT_TRUE(fs::is_empty(elsewhere)); // nothing written where it was started
}
#endif

} // namespace
} // namespace tr::test

#include "app/Startup.hpp"
#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "platform/ui/UiService.hpp"
#include "support/PlayerProcess.hpp"
#include "support/TempDir.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tr {
namespace {

namespace fs = std::filesystem;

// A working directory holding the shipped defaults, as the run script lays it out.
void layOutWorkingDirectory(const fs::path& work) {
    fs::create_directories(work / "Music");
    for (const char* name : {"MusicSettings.json", "InternetStations.json", "hotkeyConfig.json"})
        fs::copy_file(fs::path(TR_DATA_DIR) / name, work / name);
}

TEST(Startup, FirstStartUsesTheShippedDefaultsAndSavesOnce) {
    test::TempDir home;
    fs::path work = home.path() / "work";
    layOutWorkingDirectory(work);
    setenv("HOME", home.str().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_HOME");

    RecordingUi ui;
    App app(ui, work.string(), 7u);
    ASSERT_TRUE(settleDataFolder(app));
    EXPECT_EQ(app.paths.dataFolder, (home.path() / "Documents" / "Tarrowmere Radio v1.1").string());
    EXPECT_TRUE(fs::is_directory(app.paths.dataFolder));

    // Changed defaults in the working directory must reach the live values.
    Json shipped = readJsonFile((work / "MusicSettings.json").string()).value;
    shipped["FADE_DURATION_MS"] = 1234;
    ASSERT_TRUE(saveJsonFile((work / "MusicSettings.json").string(), shipped));
    initializeApplication(app);
    EXPECT_EQ(app.settings.FADE_DURATION_MS, 1234);

    const std::string saved = app.paths.dataFolder + "/MusicSettings.json";
    saveAllState(app);
    ASSERT_TRUE(fileExists(saved));
    EXPECT_EQ(readJsonFile(saved).value["FADE_DURATION_MS"], 1234);
    // A second exit path must not save again.
    app.settings.FADE_DURATION_MS = 99;
    saveAllState(app);
    EXPECT_EQ(readJsonFile(saved).value["FADE_DURATION_MS"], 1234);
}

TEST(Startup, DataFolderThatCannotBeCreatedFails) {
    test::TempDir home;
    home.write("Documents", "a file where the folder should be");
    setenv("HOME", home.str().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    RecordingUi ui;
    App app(ui, home.str(), 7u);
    EXPECT_FALSE(settleDataFolder(app));
}

#ifdef TR_PLAYER_PATH
TEST(Program, TerminationSignalSavesAndExitsCleanly) {
    test::TempDir home;
    fs::path work = home.path() / "work";
    layOutWorkingDirectory(work);
    fs::path dataFolder = home.path() / "Documents" / "Tarrowmere Radio v1.1";

    pid_t pid = test::startPlayer(TR_PLAYER_PATH, home.path(), work);
    ASSERT_GT(pid, 0);
    // The data folder appears early in start-up; give the rest a moment to run.
    for (int i = 0; i < 500 && !fs::exists(dataFolder); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(dataFolder));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(pid, SIGTERM);
    EXPECT_EQ(test::waitForExit(pid, std::chrono::seconds(20)), 0);
    EXPECT_TRUE(fileExists((dataFolder / "MusicSettings.json").string()));
    EXPECT_TRUE(readJsonFile((dataFolder / "MusicSettings.json").string()).ok());
}

TEST(Program, UncreatableDataFolderEndsWithExitCodeOne) {
    test::TempDir home;
    home.write("Documents", "not a folder");
    pid_t pid = test::startPlayer(TR_PLAYER_PATH, home.path(), home.path());
    EXPECT_EQ(test::waitForExit(pid, std::chrono::seconds(20)), 1);
}
#endif

} // namespace
} // namespace tr

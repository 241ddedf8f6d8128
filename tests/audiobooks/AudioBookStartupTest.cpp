// The audiobook library across two runs of the start-up and shutdown orders: built from the
// registered folders when there is no library file, saved at exit, loaded at the next start.

#include "app/Startup.hpp"
#include "audiobooks/BookFixture.hpp"
#include "common/JsonFile.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

TEST(AudioBookStartup, AFirstStartBuildsTheLibraryAndTheNextLoadsIt) {
    TempDir home, work, tree;
    buildTree(tree.path());
    setenv("HOME", home.str().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_HOME");
    const fs::path data = home.path() / "Documents" / "Tarrowmere Radio v1.1";
    fs::create_directories(data);
    Json settings = readJsonFile(std::string(TR_DATA_DIR) + "/MusicSettings.json").value;
    settings["audioBookDirectoryPaths"] = Json::array({tree.str()});
    settings["versionCheck"] = false;
    ASSERT_TRUE(saveJsonFile((data / "MusicSettings.json").string(), settings));
    const std::string libraryFile = (data / "Audio_Book_Library.json").string();
    BookLog log;
    {
        RecordingUi ui;
        App app(ui, work.str(), 3u);
        ASSERT_TRUE(settleDataFolder(app));
        initializeApplication(app);
        EXPECT_TRUE(log.hasLine("Scanning audiobook folders..."));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (app.audiobooks.scanRunning && std::chrono::steady_clock::now() < until) {
            ui.runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(app.audiobooks.library.audioBookSeries.size(), 4u);
        app.audiobooks.library.audioBookSeries[0].books[0].progress = 0.5;
        saveAllState(app);
    }
    ASSERT_TRUE(fileExists(libraryFile));
    log.clear();
    RecordingUi ui;
    App app(ui, work.str(), 4u);
    ASSERT_TRUE(settleDataFolder(app));
    initializeApplication(app);
    EXPECT_FALSE(log.hasLine("Scanning audiobook folders..."));
    EXPECT_TRUE(log.hasLine("Audiobook library loaded from " + libraryFile));
    ASSERT_EQ(app.audiobooks.library.audioBookSeries.size(), 4u);
    EXPECT_EQ(app.audiobooks.library.audioBookSeries[0].books[0].progress, 0.5);
    EXPECT_EQ(app.audiobooks.library.booksById.size(), 5u); // the indexes were rebuilt
    saveAllState(app);
}

} // namespace
} // namespace tr::test

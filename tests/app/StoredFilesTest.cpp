// Whole runs of the start-up and shutdown orders on a temporary data folder: which stored files a
// run writes, and that a file it cannot use is kept for the user.

#include "app/App.hpp"
#include "app/Startup.hpp"
#include "audio/PlayerFixture.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "library/Library.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace tr {
namespace {

namespace fs = std::filesystem;

struct Lines {
    Lines() {
        setLogSink([this](bool, std::string_view line) { text.emplace_back(line); });
    }
    ~Lines() { setLogSink({}); }
    std::vector<std::string> with(const std::string& part) const {
        std::vector<std::string> found;
        for (const std::string& line : text)
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }
    std::vector<std::string> text;
};

struct StoredFiles : ::testing::Test {
    test::TempDir home;
    fs::path work = home.path() / "work";
    fs::path data = home.path() / "Documents" / "Tarrowmere Radio v1.1";

    void SetUp() override {
        fs::create_directories(work / "Music");
        for (const char* name :
             {"MusicSettings.json", "InternetStations.json", "hotkeyConfig.json"})
            fs::copy_file(fs::path(TR_DATA_DIR) / name, work / name);
        fs::create_directories(data);
        setenv("HOME", home.str().c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string file(const char* name) const { return (data / name).string(); }

    // The data folder's settings: the shipped ones with these folders, no update check.
    void registerFolders(const std::vector<fs::path>& folders) {
        Json settings = readJsonFile((work / "MusicSettings.json").string()).value;
        settings["directoryPaths"] = Json::array();
        for (const fs::path& folder : folders)
            settings["directoryPaths"].push_back(folder.string());
        settings["versionCheck"] = false;
        settings["FADE_DURATION_MS"] = 200; // the exit waits for the fade workers
        ASSERT_TRUE(saveJsonFile(file("MusicSettings.json"), settings));
    }
    static void album(const fs::path& folder, const std::string& song) {
        fs::create_directories(folder);
        fs::copy_file(test::media().module, folder / song);
    }

    // One run through the whole start-up and shutdown orders.
    template <typename F> void run(F during) {
        RecordingUi ui;
        App app(ui, work.string(), 3u);
        ASSERT_TRUE(settleDataFolder(app));
        initializeApplication(app);
        during(app);
        saveAllState(app);
    }
    void run() {
        run([](App&) {});
    }
};

TEST_F(StoredFiles, ARunWithoutRegisteredFoldersWritesItsHistory) {
    // No station to draw: the test never leaves this machine.
    ASSERT_TRUE(saveJsonFile(file("InternetStations.json"), nullptr));
    album(work / "Music" / "Local", "tune.mod");
    run([](App& app) { EXPECT_FALSE(app.stations.songHistory.empty()); });
    JsonRead history = readJsonFile(file("Song History.json"));
    ASSERT_TRUE(history.ok()) << history.error;
    EXPECT_EQ(history.value["songs"].size(), 1u);
    // Every file of the exit save is there from the first run on.
    for (const char* name :
         {"MusicSettings.json", "MusicLibraryPlayCount.json", "favorite.json",
          "Custom_Stations.json", "RecentStations.json", "musicLibraryCache.json",
          "Music_Player_Stats.json", "colors.json", "config.json"})
        EXPECT_TRUE(fileExists(file(name))) << name;
}

TEST_F(StoredFiles, AnUnreadableStationListIsKeptAcrossRunsAndNotReplacedByTheShippedOne) {
    const std::string path = file("InternetStations.json");
    const std::string broken = R"([{"name": "Mine", "url": "http://mine"},)";
    std::ofstream(path, std::ios::binary) << broken;
    for (int round = 0; round < 2; ++round) {
        Lines lines;
        run([](App& app) { EXPECT_TRUE(app.radio.internetStations.empty()); });
        EXPECT_EQ(test::readFile(path), broken) << "round " << round;
        EXPECT_EQ(test::readFile(path + ".unreadable"), broken);
        EXPECT_EQ(lines.with(path + " cannot be read").size(), 1u);
    }
}

TEST_F(StoredFiles, ACacheOfOtherFoldersIsRebuiltAndTheCountsLaidOver) {
    const fs::path rock = home.path() / "rock", jazz = home.path() / "jazz";
    album(rock / "A", "a.mod");
    album(jazz / "B", "b.mod");
    registerFolders({rock});
    run(); // the cache now holds rock
    ASSERT_TRUE(saveJsonFile(file("MusicLibraryPlayCount.json"),
                             Json::array({{{"playCount", 7}, {"songName", "b.mod"}}})));
    registerFolders({jazz}); // edited while the player was closed
    Lines lines;
    run([](App& app) {
        ASSERT_EQ(app.library.playlists.size(), 1u);
        ASSERT_EQ(app.library.playlists[0].songs.size(), 1u);
        EXPECT_EQ(fileNameOf(app.library.playlists[0].songs[0].songPath), "b.mod");
        EXPECT_GE(app.library.playlists[0].songs[0].playCount, 7);
    });
    EXPECT_EQ(lines.with("other folders than the registered ones").size(), 1u);

    registerFolders({rock, jazz}); // a folder added: the cache lacks it
    run([](App& app) { EXPECT_EQ(app.library.playlists.size(), 2u); });
}

TEST_F(StoredFiles, UnreadableConfigAndCacheAreCopiedAsideAndNamed) {
    registerFolders({});
    for (const char* name : {"config.json", "musicLibraryCache.json"})
        std::ofstream(file(name), std::ios::binary) << "{\"broken\": ";
    Lines lines;
    run();
    for (const char* name : {"config.json", "musicLibraryCache.json"}) {
        EXPECT_EQ(test::readFile(file(name) + ".unreadable"), "{\"broken\": ") << name;
        EXPECT_EQ(lines.with(file(name) + ".unreadable").size(), 1u) << name;
    }
}

// An exit asked for while start-up shows a message box (no audio device here): start-up ends
// at its next step and the exit writes nothing over the files not read by then.
class ExitDuringBox final : public UiService {
public:
    void messageBox(const std::string&, const std::string&, MessageIcon) override {
        if (app)
            app->exitRequested.store(true);
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    void openWebPage(const std::string&) override {}
    void post(std::function<void()>) override {}
    App* app = nullptr;
};

TEST_F(StoredFiles, AnExitDuringAStartUpBoxWritesNothingItDidNotRead) {
    const fs::path music = home.path() / "music";
    album(music / "A", "a.mod");
    registerFolders({music});
    ASSERT_TRUE(saveJsonFile(file("InternetStations.json"), nullptr));
    run([](App& app) { app.library.playlists[0].songs[0].playCount = 5; });
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(data))
        before[entry.path().filename().string()] = test::readFile(entry.path());

    setenv("SDL_AUDIODRIVER", "none", 1); // no audio driver at all: the start-up box
    {
        ExitDuringBox ui;
        App app(ui, work.string(), 3u);
        ui.app = &app;
        ASSERT_TRUE(settleDataFolder(app));
        initializeApplication(app);
        EXPECT_TRUE(app.library.playlists.empty()) << "start-up went on after the box";
        saveAllState(app);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    before.erase("Music_Player_Stats.json"); // counts the launch
    for (const auto& [name, text] : before)
        EXPECT_EQ(test::readFile(data / name), text) << name;
}

} // namespace
} // namespace tr

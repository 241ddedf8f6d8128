// The "Folder Information" window driven through its real controls: registering folders, the
// folder pickers, Scan, Delete Path and the audiobook buttons, on a player that really plays.

#include "optionwindows/WindowFixture.hpp"

#include "app/Startup.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loader.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Slots.hpp"
#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"
#include "library/Folders.hpp"
#include "library/LibraryCache.hpp"
#include "library/Lifecycle.hpp"
#include "library/ui/FolderCommands.hpp"
#include "library/ui/FolderWindow.hpp"
#include "stations/Lifecycle.hpp"
#include "stations/Selection.hpp"

#include <QListWidget>
#include <QPointer>

#include <chrono>
#include <filesystem>
#include <thread>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFolderField = 4101, kBrowse = 4102, kAddMusic = 4103, kAddBooks = 4113;
constexpr int kSoundfontField = 4104, kSetSoundfont = 4108, kClearSoundfont = 4112;
constexpr int kGameField = 4110, kSetGame = 4109, kClearGame = 4111;
constexpr int kMusicList = 4106, kDeletePath = 4107, kScan = 4105;
constexpr int kBookList = 4114, kDeleteBook = 4115, kScanBooks = 4117, kScanAllBooks = 4116;
constexpr int kUpdateBooks = 4118, kExit = 4001;

// Two registered folders of generated songs: A holds "Album One" (MP3, MIDI, module), B holds
// "Album Two" (FLAC).
struct MusicFolders {
    MusicFolders() {
        fs::create_directories(a / "Album One");
        fs::create_directories(b / "Album Two");
        for (const std::string& file : {media().mp3, media().midi, media().module})
            fs::copy_file(file, a / "Album One" / fs::path(file).filename());
        fs::copy_file(media().flac, b / "Album Two" / fs::path(media().flac).filename());
    }
    TempDir dir;
    fs::path a = dir.path() / "A";
    fs::path b = dir.path() / "B";
};

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

Song* songNamed(App& app, const std::string& fileName) {
    for (Playlist& playlist : app.library.playlists)
        for (Song& song : playlist.songs)
            if (fs::path(song.songPath).filename() == fileName)
                return &song;
    return nullptr;
}

QStringList lines(FolderWindow& window, int id) {
    QStringList out;
    auto* list = window.control<QListWidget>(id);
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void selectLine(FolderWindow& window, int id, int row) {
    auto* list = window.control<QListWidget>(id);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

class FolderWindowTest : public PlayerFixture {
protected:
    FolderWindowTest() {
        qtApp();
        app->settings.directoryPaths.clear();
        app->library.playlists.clear();
        recountLibrary(*app);
        window = openFolderWindow(*app, nullptr);
    }
    ~FolderWindowTest() override { delete window.data(); }

    FolderWindow& w() { return *window; }

    void addMusic(const fs::path& folder) {
        type(w(), kFolderField, q(folder));
        click(w(), kAddMusic);
    }

    // The rescan runs on a worker and finishes through the posted work.
    void waitForRescan() {
        for (int i = 0; i < 4000 && folderRescanRunning(*app); ++i) {
            ui.runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(folderRescanRunning(*app)) << "the rescan did not finish";
        // Then the first song's load, on the loader worker.
        for (int i = 0; i < 400 && loadPending(*app); ++i)
            pullMs(10);
        ASSERT_FALSE(loadPending(*app)) << "the song did not load";
    }
    void scan() {
        click(w(), kScan);
        waitForRescan();
    }

    std::string config() { return readFile(data.path() / "config.json"); }

    MusicFolders music;
    QPointer<FolderWindow> window;
};

TEST_F(FolderWindowTest, LaysItsControlsOutAtTheirClientPositions) {
    EXPECT_EQ(w().objectName(), "CustomFolderDialogClass");
    EXPECT_EQ(w().windowTitle(), "Folder Information");
    EXPECT_EQ(w().size(), QSize(690, 900));
    const struct {
        int id;
        QRect place;
        const char* text;
    } controls[] = {
        {kBrowse, {30, 90, 100, 25}, "Browse"},
        {kAddMusic, {150, 90, 180, 25}, "Add Music Directory"},
        {kAddBooks, {350, 90, 240, 25}, "Add Audio Book Directory"},
        {kSetSoundfont, {30, 210, 100, 25}, "Set"},
        {kClearSoundfont, {130, 210, 100, 25}, "Clear"},
        {kSetGame, {30, 330, 100, 25}, "Set"},
        {kClearGame, {130, 330, 100, 25}, "Clear"},
        {kDeletePath, {15, 540, 150, 25}, "Delete Path"},
        {kScan, {200, 540, 150, 25}, "Scan"},
        {kDeleteBook, {15, 730, 150, 25}, "Delete Book Path"},
        {kScanBooks, {170, 730, 120, 25}, "Scan Books"},
        {kScanAllBooks, {295, 730, 150, 25}, "Scan All Books"},
        {kUpdateBooks, {455, 730, 150, 25}, "Update Library"},
        {kExit, {10, 780, 600, 25}, "Exit"},
    };
    for (const auto& c : controls) {
        auto* button = w().control<QAbstractButton>(c.id);
        ASSERT_NE(button, nullptr) << c.id;
        EXPECT_EQ(button->geometry(), c.place) << c.id;
        EXPECT_EQ(button->text(), c.text) << c.id;
    }
    EXPECT_EQ(w().control<QLineEdit>(kFolderField)->geometry(), QRect(25, 50, 565, 25));
    EXPECT_EQ(w().control<QListWidget>(kMusicList)->geometry(), QRect(20, 390, 580, 150));
    EXPECT_EQ(w().control<QListWidget>(kBookList)->geometry(), QRect(20, 580, 580, 150));
}

TEST_F(FolderWindowTest, AddingAFolderTwiceSaysItIsAlreadyAddedAndNothingIsScanned) {
    addMusic(music.a);
    EXPECT_EQ(app->settings.directoryPaths, std::vector<std::string>{music.a.string()});
    EXPECT_EQ(lines(w(), kMusicList), QStringList{q(music.a)});
    EXPECT_TRUE(w().control<QLineEdit>(kFolderField)->text().isEmpty());
    EXPECT_TRUE(app->library.playlists.empty()) << "adding does not scan";

    addMusic(music.a);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Information");
    EXPECT_EQ(ui.messages()[0].text, "This directory is already added.");
    EXPECT_EQ(ui.messages()[0].icon, MessageIcon::None);
    EXPECT_EQ(app->settings.directoryPaths.size(), 1u);
    EXPECT_EQ(w().control<QLineEdit>(kFolderField)->text(), q(music.a)) << "the text stays";

    // Folders are told apart as the file system tells them: other letter case is another
    // folder, and a long path is kept whole.
    ui.clearMessages();
    const std::string upper = (music.dir.path() / "a").string();
    const std::string longPath = music.dir.str() + "/" + std::string(300, 'x');
    addMusic(upper);
    addMusic(longPath);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(app->settings.directoryPaths,
              (std::vector<std::string>{music.a.string(), upper, longPath}));

    type(w(), kFolderField, {});
    click(w(), kAddMusic);
    EXPECT_EQ(app->settings.directoryPaths.size(), 3u) << "an empty field adds nothing";

    type(w(), kFolderField, q(music.b));
    click(w(), kAddBooks);
    type(w(), kFolderField, q(music.b));
    click(w(), kAddBooks);
    EXPECT_EQ(app->settings.audioBookDirectoryPaths, std::vector<std::string>{music.b.string()});
    EXPECT_EQ(lines(w(), kBookList), QStringList{q(music.b)});
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "This directory is already added to audio books.");
}

TEST_F(FolderWindowTest, FolderPickersUseTheirTitlesAndSaveTheConfiguration) {
    const std::string chosen = music.b.string();
    ui.folderAnswers = {chosen};
    click(w(), kBrowse);
    EXPECT_EQ(w().control<QLineEdit>(kFolderField)->text(), q(chosen));

    ui.folderAnswers = {chosen};
    click(w(), kSetSoundfont);
    EXPECT_EQ(app->paths.soundFontDirectoryPath, chosen);
    EXPECT_EQ(w().control<QLineEdit>(kSoundfontField)->text(), q(chosen));
    EXPECT_EQ(loadConfig(*app).soundFontDirectoryPath, chosen) << "config.json at once";

    ui.folderAnswers = {chosen};
    click(w(), kSetGame);
    EXPECT_EQ(app->paths.tarrowmerePath, chosen);
    EXPECT_EQ(w().control<QLineEdit>(kGameField)->text(), q(chosen));
    EXPECT_EQ(loadConfig(*app).tarrowmerePath, chosen);

    EXPECT_EQ(ui.pickerTitles(),
              (std::vector<std::string>{"Browse for Music Folder", "Select SoundFont Folder",
                                        "Select Tarrowmere Folder"}));

    // A cancelled picker changes nothing.
    const std::string before = config();
    click(w(), kSetSoundfont);
    EXPECT_EQ(app->paths.soundFontDirectoryPath, chosen);
    EXPECT_EQ(config(), before);

    click(w(), kClearSoundfont);
    EXPECT_TRUE(w().control<QLineEdit>(kSoundfontField)->text().isEmpty());
    EXPECT_EQ(loadConfig(*app).soundFontDirectoryPath, "");
    EXPECT_EQ(loadConfig(*app).tarrowmerePath, chosen);
    click(w(), kClearGame);
    EXPECT_TRUE(w().control<QLineEdit>(kGameField)->text().isEmpty());
    EXPECT_EQ(loadConfig(*app).tarrowmerePath, "");
}

TEST_F(FolderWindowTest, ScanRebuildsTheLibraryAndItsCacheAndPlaysTheNewSongs) {
    startAudioOnly();
    click(w(), kScan);
    EXPECT_FALSE(folderRescanRunning(*app));
    EXPECT_TRUE(app->library.playlists.empty()) << "no folder: Scan does nothing";
    EXPECT_FALSE(fs::exists(libraryCachePath(*app)));

    // What a run without music leaves behind.
    MusicSettings& s = app->settings;
    s.rawMIDI = 1;
    s.rawMP3 = s.rawTracker = s.rawFav = 0;
    s.rawRadio = 25;
    setLocalMusicEnabled(*app, false);

    addMusic(music.a);
    click(w(), kScan);
    EXPECT_FALSE(w().control<QAbstractButton>(kScan)->isEnabled()) << "while the scan runs";
    EXPECT_FALSE(w().control<QAbstractButton>(kDeletePath)->isEnabled());
    waitForRescan();
    EXPECT_TRUE(w().control<QAbstractButton>(kScan)->isEnabled());
    ASSERT_EQ(app->library.playlists.size(), 1u);
    EXPECT_EQ(app->library.playlists[0].albumName, "Album One");
    EXPECT_EQ(app->library.counts.playableSongCount, 3);
    EXPECT_NE(readFile(libraryCachePath(*app)).find("tone_a.mp3"), std::string::npos);
    EXPECT_EQ(s.rawMIDI, 50);
    EXPECT_EQ(s.rawMP3, 50);
    EXPECT_EQ(s.rawTracker, 50);
    EXPECT_EQ(s.rawRadio, 0) << "no internet station";
    EXPECT_TRUE(localMusicEnabled(*app));
    EXPECT_EQ(app->display.fullRepaintRequested, 1);
    ASSERT_NE(playing(), 0u);
    EXPECT_EQ(eng().channelState(playing()), engine::ChannelState::Playing);
    EXPECT_EQ(fs::path(app->audio.currentSongPath).parent_path(), music.a / "Album One");
}

TEST_F(FolderWindowTest, ScanKeepsTheFavouritesAndPlayCountsOfThisRun) {
    startAudioOnly();
    addMusic(music.a);
    scan();
    // Changed in this run only: the stored files know nothing of them yet.
    Song* song = songNamed(*app, "tune.mid");
    ASSERT_NE(song, nullptr);
    song->isFavorite = 1;
    song->favoriteCount = 7;
    song->playCount = 12;
    app->settings.rawFav = 40;

    scan();
    song = songNamed(*app, "tune.mid");
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->isFavorite, 1);
    EXPECT_EQ(song->favoriteCount, 7);
    EXPECT_GE(song->playCount, 12);
    EXPECT_EQ(app->library.counts.favoriteSongCount, 1);
    EXPECT_EQ(app->settings.rawFav, 40) << "the favourites' mix weight survives the recount";
}

TEST_F(FolderWindowTest, DeletePathWithNothingSelectedDoesNothing) {
    startAudioOnly();
    addMusic(music.a);
    scan();
    const Handle before = playing();
    ASSERT_NE(before, 0u);
    click(w(), kDeletePath);
    EXPECT_FALSE(folderRescanRunning(*app));
    EXPECT_EQ(app->settings.directoryPaths.size(), 1u);
    EXPECT_FALSE(libraryChanging(*app));
    EXPECT_EQ(playing(), before);
    EXPECT_EQ(eng().channelState(before), engine::ChannelState::Playing);
}

TEST_F(FolderWindowTest, DeletePathRebuildsFromTheOtherFoldersAndStopsUntilTheWindowCloses) {
    startAudioOnly();
    addMusic(music.a);
    addMusic(music.b);
    scan();
    ASSERT_EQ(app->library.playlists.size(), 2u);
    Song* kept = songNamed(*app, "tone_b.flac");
    ASSERT_NE(kept, nullptr);
    kept->isFavorite = 1;
    kept->favoriteCount = 3;
    kept->playCount = 9;

    selectLine(w(), kMusicList, 0);
    click(w(), kDeletePath);
    waitForRescan();
    EXPECT_EQ(app->settings.directoryPaths, std::vector<std::string>{music.b.string()});
    EXPECT_EQ(lines(w(), kMusicList), QStringList{q(music.b)});
    ASSERT_EQ(app->library.playlists.size(), 1u);
    EXPECT_EQ(app->library.playlists[0].albumName, "Album Two");
    kept = songNamed(*app, "tone_b.flac");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->favoriteCount, 3);
    EXPECT_EQ(kept->playCount, 9);
    EXPECT_EQ(app->library.counts.favoriteSongCount, 1);
    EXPECT_TRUE(libraryChanging(*app));
    EXPECT_EQ(app->audio.musicStream, 0u);
    EXPECT_EQ(app->audio.trackerStream, 0u);

    click(w(), kExit);
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull()) << "the window is gone";
    EXPECT_FALSE(libraryChanging(*app));
}

TEST_F(FolderWindowTest, AFolderRemovedAndAddedAgainGetsItsFavouritesBack) {
    startAudioOnly();
    addMusic(music.a);
    addMusic(music.b);
    scan();
    songNamed(*app, "beat.mod")->favoriteCount = 5;
    songNamed(*app, "beat.mod")->isFavorite = 1;
    songNamed(*app, "tone_b.flac")->favoriteCount = 2;
    songNamed(*app, "tone_b.flac")->isFavorite = 1;
    selectLine(w(), kMusicList, 0);
    click(w(), kDeletePath);
    waitForRescan();
    // A favourite cleared while the folder is away stays cleared.
    songNamed(*app, "tone_b.flac")->favoriteCount = 0;
    songNamed(*app, "tone_b.flac")->isFavorite = 0;
    addMusic(music.a);
    scan();
    ASSERT_NE(songNamed(*app, "beat.mod"), nullptr);
    EXPECT_EQ(songNamed(*app, "beat.mod")->favoriteCount, 5);
    EXPECT_EQ(songNamed(*app, "tone_b.flac")->isFavorite, 0);
}

TEST_F(FolderWindowTest, AWindowClosedDuringARescanLeavesItToFinish) {
    startAudioOnly();
    addMusic(music.a);
    click(w(), kScan);
    click(w(), kExit);
    QApplication::processEvents();
    ASSERT_TRUE(window.isNull());
    waitForRescan();
    EXPECT_EQ(app->library.playlists.size(), 1u);
    EXPECT_NE(playing(), 0u);
}

TEST_F(FolderWindowTest, AudiobookButtonsCheckTheirFoldersFirst) {
    click(w(), kScanAllBooks);
    click(w(), kUpdateBooks);
    click(w(), kScanBooks);
    std::vector<RecordedMessage> m = ui.messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].title, "No Directories");
    EXPECT_EQ(m[0].text, "No audiobook directories have been added. Please add directories "
                         "before scanning.");
    EXPECT_EQ(m[1].title, "No Directories");
    EXPECT_EQ(m[1].text, "No audiobook directories have been added. Please add directories "
                         "before updating.");
    EXPECT_EQ(m[2].title, "No Selection");
    EXPECT_EQ(m[2].text, "Please select a directory to scan.");
    for (const RecordedMessage& message : m)
        EXPECT_EQ(message.icon, MessageIcon::Information);

    type(w(), kFolderField, q(music.a));
    click(w(), kAddBooks);
    type(w(), kFolderField, q(music.b));
    click(w(), kAddBooks);
    ui.clearMessages();
    // The scans run on the audiobook scanner's worker.
    auto finish = [&] {
        for (int i = 0; i < 4000 && app->audiobooks.scanRunning; ++i) {
            ui.runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(app->audiobooks.scanRunning) << "the audiobook scan did not finish";
    };
    selectLine(w(), kBookList, 1);
    click(w(), kScanBooks);
    EXPECT_TRUE(app->audiobooks.scanRunning);
    finish();
    click(w(), kUpdateBooks);
    finish();
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().title, "Update Complete");
    EXPECT_EQ(ui.messages().back().text, "Audio book library update complete.");

    click(w(), kDeleteBook);
    EXPECT_EQ(app->settings.audioBookDirectoryPaths, std::vector<std::string>{music.a.string()});
    EXPECT_EQ(lines(w(), kBookList), QStringList{q(music.a)});
    click(w(), kDeleteBook);
    EXPECT_EQ(app->settings.audioBookDirectoryPaths.size(), 1u) << "nothing selected";
}

// A new user: the first run finds no music and stores the weights of a player without local
// music; in the next run the folder window registers a folder and Scan brings the local kinds
// back, so the new songs are drawn far more often than the internet stations.
TEST(FolderWindowRuns, AfterAFirstRunWithoutMusicScanBringsTheLocalKindsBack) {
    qtApp();
    TempDir home;
    const fs::path work = home.path() / "work";
    fs::create_directories(work / "Soundfonts");
    fs::create_symlink(kTimSoundfont, work / "Soundfonts" / "TimGM6mb.sf2");
    for (const char* name : {"MusicSettings.json", "hotkeyConfig.json"})
        fs::copy_file(fs::path(TR_DATA_DIR) / name, work / name);
    // Internet stations that would only ever be refused on this machine.
    Json stations = Json::array();
    for (int i = 0; i < 3; ++i)
        stations.push_back({{"name", "Station " + std::to_string(i)},
                            {"url", "http://127.0.0.1:9/" + std::to_string(i)},
                            {"favorite", 0},
                            {"favoriteCount", 0}});
    ASSERT_TRUE(saveJsonFile((work / "InternetStations.json").string(), stations));
    setenv("HOME", home.str().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_HOME");
    MusicFolders music;
    // Favourites kept from the days of another music folder.
    const fs::path dataFolder = home.path() / "Documents" / "Tarrowmere Radio v1.1";
    fs::create_directories(dataFolder);
    ASSERT_TRUE(saveJsonFile((dataFolder / "favorite.json").string(),
                             Json{{"favorites", Json::array({Json{{"favoriteCount", 4},
                                                                  {"plistIndex", 0},
                                                                  {"songIndex", 0},
                                                                  {"songPath", "/old/tone_a.mp3"},
                                                                  {"songType", 3}}})}}));

    auto run = [&](auto&& during) {
        RecordingUi ui;
        App app(ui, work.string(), 11u);
        app.audio.engineOptions.output = engine::EngineOptions::Output::Manual;
        ASSERT_TRUE(settleDataFolder(app));
        initializeApplication(app);
        during(app, ui);
        saveAllState(app);
    };
    run([](App& app, RecordingUi&) {
        EXPECT_FALSE(hasPlayableSong(app));
        for (int i = 0; i < 5; ++i)
            chooseKind(app); // the draws of a run without local music
    });
    Json stored = readJsonFile((dataFolder / "MusicSettings.json").string()).value;
    EXPECT_EQ(stored["rawMP3"], 0);
    EXPECT_EQ(stored["rawRadio"], 25);

    run([&](App& app, RecordingUi& ui) {
        QPointer<FolderWindow> window = openFolderWindow(app, nullptr);
        type(*window, kFolderField, q(music.a));
        click(*window, kAddMusic);
        click(*window, kScan);
        for (int i = 0; i < 4000 && (folderRescanRunning(app) || loadPending(app)); ++i) {
            ui.runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_NE(playingHandle(app), 0u);
        EXPECT_EQ(fs::path(app.audio.currentSongPath).parent_path(), music.a / "Album One");
        int local = 0;
        for (int i = 0; i < 400; ++i)
            local += chooseKind(app) != kKindInternet;
        EXPECT_GT(local, 250) << "of 400 draws; 50 for each local kind, 50 for the stations";
        Song* favourite = songNamed(app, "tone_a.mp3");
        ASSERT_NE(favourite, nullptr);
        EXPECT_EQ(favourite->favoriteCount, 4) << "the stored favourites join the new library";
        delete window.data();
    });
    stored = readJsonFile((dataFolder / "MusicSettings.json").string()).value;
    EXPECT_EQ(stored["directoryPaths"], Json::array({music.a.string()}));
    EXPECT_EQ(stored["rawMP3"], 50);
    // The song played after the scan is in the stored history.
    Json history = readJsonFile((dataFolder / "Song History.json").string()).value;
    ASSERT_TRUE(history.is_object()) << history.dump();
    ASSERT_FALSE(history["songs"].empty());
    EXPECT_EQ(history["songs"].back()["plistIndex"], 0);
    EXPECT_NE(readFile(dataFolder / "favorite.json").find("tone_a.mp3"), std::string::npos);
}

} // namespace
} // namespace tr::test

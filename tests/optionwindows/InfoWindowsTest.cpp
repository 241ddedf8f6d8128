// The "Song Information" and "About Tarrowmere Radio" windows, and the launchers of every
// window built so far.

#include "optionwindows/WindowFixture.hpp"

#include "app/App.hpp"
#include "app/ui/AboutWindow.hpp"
#include "library/ui/SongInfoWindow.hpp"
#include "platform/ui/UiService.hpp"
#include "support/FakeDirectory.hpp"
#include "support/TempDir.hpp"
#include "ui/Launchers.hpp"

#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <set>

namespace tr::test {
namespace {

struct InfoWindows : ::testing::Test {
    InfoWindows() {
        qtApp();
        // 1,234 MIDI songs and one MP3 with a favourite count, in two folders.
        Playlist midi;
        midi.songs.resize(1234);
        for (std::size_t i = 0; i < midi.songs.size(); ++i)
            midi.songs[i].songPath = "/music/Midi/song" + std::to_string(i) + ".mid";
        Playlist mp3;
        mp3.songs.resize(1);
        mp3.songs[0].songPath = "/music/Mp3/tone.mp3";
        mp3.songs[0].musicType = MusicType::Mp3;
        mp3.songs[0].favoriteCount = 2;
        mp3.songs[0].isFavorite = 1;
        app.library.playlists = {midi, mp3};
        app.radio.internetStations.resize(3);
        app.stations.player.weightedSongCount = 1236;
        app.stations.songHistory.resize(12);
        app.stations.player.historyCount = 12;
        app.stations.player.historyPosition = 11;
        app.audio.soundfonts.list = {"/fonts/a.sf2", "/fonts/b.sf2"};
        app.audio.soundfonts.currentSoundfontIndex = 1;
        app.audio.currentSongPath = "/music/Mp3/tone.mp3";
        PlayerStats& s = app.stations.stats.record;
        s.midi = {3, 3725}; // 1:02:05 over three plays
        s.internetRadio = {1, 59};
        s.launchCount = 8;
        s.totalRunTimeSeconds = 7200;
        app.stations.stats.clock = [this] { return now; };
        now = app.stations.stats.runStart + 65 * kTicksPerSecond;
    }

    std::string lineAt(const std::vector<PlacedText>& text, int x, int y) {
        for (const PlacedText& t : text)
            if (t.x == x && t.y == y)
                return t.text;
        return "<none at " + std::to_string(x) + "," + std::to_string(y) + ">";
    }

    TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 3u};
    int64_t now = 0;
};

TEST_F(InfoWindows, SongInformationShowsTheLibraryHistorySoundfontAndStatistics) {
    QPointer<SongInfoWindow> window = openSongInfoWindow(app, nullptr);
    EXPECT_EQ(window->objectName(), "CustomInfoDialogClass");
    EXPECT_EQ(window->size(), QSize(640, 820));
    EXPECT_EQ(app.library.counts.midiSongCount, 1234) << "opening recounts the library";
    EXPECT_EQ(window->control<QPushButton>(4001)->geometry(), QRect(10, 720, 560, 35));
    EXPECT_EQ(window->control<QPushButton>(3012)->text(), "Clear Song History");
    EXPECT_EQ(window->control<QPushButton>(3012)->geometry(), QRect(350, 70, 160, 25));

    const std::vector<PlacedText> text = songInformationText(app);
    const struct {
        int x, y;
        const char* text;
    } expected[] = {
        {10, 10, "Total Songs: 1,235  |  MIDI: 1,234  |  MP3: 1  |  Tracker: 0  |  Fav: 1"},
        {10, 30, "Total Songs (with favorite count): 1,235 (1,236)"},
        {10, 50, "Radio Stations: 5  |  Local: 2  |  iRadio: 3"},
        {10, 70, "Song History: 12  |  Current Position: 12"},
        {10, 110, "Current Sound Font: 2 (2)"},
        {10, 130, "/fonts/b.sf2"},
        {10, 170, "Current Song:"},
        {10, 190, "/music/Mp3/tone.mp3"},
        {10, 285, "MIDI Statistics"},
        {15, 310, "Plays: 3"},
        {300, 310, "Total Time: 1:02:05"},
        {15, 335, "Avg Time: 20:41"},
        {15, 420, "Avg Time: 0:00"}, // no MP3 plays
        {10, 540, "Internet Radio Statistics"},
        {300, 565, "Total Time: 0:59"},
        {10, 625, "Total Statistics"},
        {15, 650, "Total Songs Played: 4"},
        {300, 650, "All-time Runtime: 2:00:00"},
        {15, 675, "Session Runtime: 1:05"},
        {300, 675, "Program Launches: 8"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(lineAt(text, e.x, e.y), e.text);

    // The refresh repaints what changed.
    window->repaint();
    EXPECT_EQ(window->shown(), text);
    app.audio.currentSongPath = "/music/Midi/song7.mid";
    window->refresh();
    QApplication::processEvents();
    EXPECT_EQ(lineAt(window->shown(), 10, 190), "/music/Midi/song7.mid");

    click(*window, 3012);
    QApplication::processEvents();
    EXPECT_TRUE(app.stations.songHistory.empty());
    EXPECT_EQ(lineAt(window->shown(), 10, 70), "Song History: 0  |  Current Position: 1");
    click(*window, 4001);
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull());
}

TEST_F(InfoWindows, AboutListsTheFilesAndOpensItsPages) {
    app.library.counts = {};
    QPointer<AboutWindow> window = openAboutWindow(app, nullptr);
    EXPECT_EQ(window->objectName(), "CustomAboutDialogClass");
    EXPECT_EQ(window->windowTitle(), "About Tarrowmere Radio");
    EXPECT_EQ(window->size(), QSize(710, 875));
    EXPECT_EQ(app.library.counts.songCount, 1235) << "opening recounts the library";
    const QString upper = window->upperText();
    for (const char* line :
         {"1- colors.json (custom color settings)", "6- SongHistory.json (listened song history)",
          "11- InternetStations.json (user-added internet radio station URLs)"})
        EXPECT_TRUE(upper.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(upper.contains(QString::fromStdString(app.paths.dataFolder)));
    EXPECT_TRUE(window->lowerText().contains(QStringLiteral("Never run the player as root")));
    EXPECT_FALSE(window->lowerText().contains(QStringLiteral("administrat")));

    for (int id : {8000, 8001, 8002, 8003}) {
        auto* button = window->control<QPushButton>(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->geometry(), QRect(15, 510 + 35 * (id - 8000), 390, 25));
        click(*window, id);
    }
    const std::vector<std::string> pages = ui.openedPages();
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(std::set<std::string>(pages.begin(), pages.end()).size(), 4u) << "four pages";
    EXPECT_EQ(window->control<QPushButton>(8001)->text(),
              "Where to Find Music and Internet Stations");
    EXPECT_EQ(window->control<QPushButton>(8006)->geometry(), QRect(10, 772, 670, 35));
    click(*window, 8006);
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull());
}

TEST_F(InfoWindows, EachBuiltLauncherOpensItsWindowOwnedByTheMainWindow) {
    QWidget owner;
    app.updateSource = {"http://127.0.0.1:" + std::to_string(closedPort()) + "/v.txt",
                        std::chrono::milliseconds(500)};
    for (OptionWindow which :
         {OptionWindow::FavoriteOptions, OptionWindow::SongInformation, OptionWindow::Update,
          OptionWindow::About, OptionWindow::LibraryFolders, OptionWindow::RadioOptions,
          OptionWindow::CustomStationEditor}) {
        const LauncherEntry* entry = launcherFor(which);
        ASSERT_NE(entry, nullptr);
        entry->launch(app, &owner);
        entry->launch(app, &owner); // a second open makes a second window
        const QList<QWidget*> windows =
            owner.findChildren<QWidget*>(QString::fromUtf8(entry->windowClass));
        ASSERT_EQ(windows.size(), 2) << entry->windowClass;
        for (QWidget* w : windows) {
            EXPECT_TRUE(w->isWindow());
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->windowTitle(), entry->title);
            EXPECT_EQ(w->size(), QSize(entry->width, entry->height));
            delete w;
        }
    }
    app.workers.joinAll(); // the update windows' checks
}

} // namespace
} // namespace tr::test

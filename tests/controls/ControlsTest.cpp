// The panel as a control surface, driven through the real panel widget: each frame is drawn,
// then synthetic mouse events land on the controls where that frame put them.

#include "display/Controls.hpp"
#include "app/App.hpp"
#include "display/Colors.hpp"
#include "engine/Engine.hpp"
#include "library/Search.hpp"
#include "library/TypeAhead.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"
#include "ui/PanelControls.hpp"
#include "ui/PanelWidget.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <tuple>

namespace tr {
namespace {

class RecordingHost final : public ControlHost {
public:
    void setHandCursor(bool h) override { hand = h; }
    void startTooltipTimer(int ms) override { timerStarts.push_back(ms); }
    void stopTooltipTimer() override { ++timerStops; }
    void invalidate(PixelRect) override {}
    void invalidateAll() override {}
    void homeAction() override { ++homes; }
    void exitPlayer() override { ++exits; }
    void toggleBorderless() override { ++borderlessToggles; }
    void openLibraryFolders() override { ++libraryFolderWindows; }
    void stationListChanged() override { ++stationListChanges; }

    bool hand = false;
    std::vector<int> timerStarts;
    int timerStops = 0, homes = 0, exits = 0, borderlessToggles = 0, libraryFolderWindows = 0,
        stationListChanges = 0;
};

QPoint centre(PixelRect r) {
    return QPoint(r.x + r.w / 2, r.y + r.h / 2);
}

class PanelControlsTest : public testing::Test {
protected:
    PanelControlsTest() : panel(app, nullptr) {
        app.paths.dataFolder = dir.str();
        app.audio.engineOptions.output = engine::EngineOptions::Output::Manual;
        panel.controls = &host;
        panel.resize(1000, 310); // twice the design grid
        panel.show();
        QApplication::processEvents();
        app.stations.stationList.resize(1);
    }
    ~PanelControlsTest() override { app.workers.joinAll(); }

    // Draws a frame, so that the control slots are where this state puts them.
    const ControlSlots& frame() {
        panel.renderFrame();
        return app.display.slots;
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button) {
        QMouseEvent e(type, QPointF(at), panel.mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(&panel, &e);
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonPress, at, button);
        send(QEvent::MouseButtonRelease, at, button);
    }
    void clickSlot(int slot, Qt::MouseButton button = Qt::LeftButton) {
        const PixelRect r = frame().fixed[static_cast<size_t>(slot)];
        ASSERT_FALSE(r.empty()) << "slot " << slot << " is not drawn";
        click(centre(r), button);
    }
    void move(QPoint at) { send(QEvent::MouseMove, at, Qt::NoButton); }

    // A library of `n` songs, one per folder, and a song of it loaded as the current one.
    void makeLibrary(int playlists, int songsEach = 1) {
        app.settings.directoryPaths = {"/music"};
        for (int p = 0; p < playlists; ++p) {
            Playlist pl;
            pl.albumName = "folder" + std::to_string(p);
            for (int s = 0; s < songsEach; ++s) {
                Song song;
                song.songPath = "/music/Rock_Hits/" + pl.albumName + "/song_" + std::to_string(p) +
                                "_" + std::to_string(s) + ".mp3";
                song.musicType = MusicType::Mp3;
                pl.songs.push_back(song);
            }
            app.library.playlists.push_back(pl);
        }
        app.library.counts.playableSongCount = playlists * songsEach;
        app.audio.currentSongPath = app.library.playlists[0].songs[0].songPath;
        app.audio.loadedPlaylistIndex = 0;
        app.audio.loadedSongIndex = 0;
        app.stations.player.currentKind = ItemKind::Mp3;
    }

    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 11u};
    RecordingHost host;
    PanelWidget panel;
};

TEST_F(PanelControlsTest, FixedSlotsRunTheirLeftAndRightActions) {
    makeLibrary(2);
    PlayerState& p = app.stations.player;
    ViewState& v = app.display.view;
    MusicSettings& s = app.settings;

    const bool shuffle = p.shuffle;
    clickSlot(3);
    EXPECT_NE(p.shuffle, shuffle);
    clickSlot(3, Qt::RightButton); // no right-click action
    EXPECT_NE(p.shuffle, shuffle);

    clickSlot(9);
    EXPECT_EQ(host.homes, 1);
    clickSlot(12);
    EXPECT_EQ(host.exits, 1);

    const bool help = v.tooltipsOff;
    clickSlot(25);
    EXPECT_NE(v.tooltipsOff, help);

    const int mode = app.audio.loudness.volumeToggleMode;
    clickSlot(7);
    EXPECT_NE(app.audio.loudness.volumeToggleMode, mode);
    const bool realTime = app.audio.loudness.realTimeVolume;
    clickSlot(7, Qt::RightButton);
    EXPECT_NE(app.audio.loudness.realTimeVolume, realTime);

    // Slot 6 acts on a left click only, and only in the music folder mode.
    p.stationMode = kModeMusicFolder;
    p.currentPlaylistIndex = 1;
    clickSlot(6, Qt::RightButton);
    EXPECT_EQ(app.library.playlists[1].iRadioMode, 0);
    clickSlot(6);
    EXPECT_EQ(app.library.playlists[1].iRadioMode, 1);
    clickSlot(6);
    EXPECT_EQ(app.library.playlists[1].iRadioMode, 0);

    // 13: a random scheme on the left, "Midnight" and the borderless toggle on the right.
    clickSlot(13, Qt::RightButton);
    EXPECT_EQ(host.borderlessToggles, 1);
    EXPECT_EQ(app.display.fullRepaintRequested, 1);
    MusicSettings midnight;
    applyColorScheme(midnight, 2);
    EXPECT_EQ(
        std::tie(s.bkGrR, s.songR, s.songG, s.songB, s.textR),
        std::tie(midnight.bkGrR, midnight.songR, midnight.songG, midnight.songB, midnight.textR));

    // 11 opens the mix screen, where slot 11 is drawn again and closes it, back on page -1.
    clickSlot(11);
    EXPECT_EQ(v.radioSettingsView, 1);
    clickSlot(10);
    EXPECT_EQ(v.pageIndex, 0);
    clickSlot(11);
    EXPECT_EQ(v.radioSettingsView, 0);
    EXPECT_EQ(v.pageIndex, -1);

    // 14 opens and closes the search chooser.
    clickSlot(14);
    EXPECT_TRUE(v.searchChooserOpen);
    clickSlot(14);
    EXPECT_FALSE(v.searchChooserOpen);
}

TEST_F(PanelControlsTest, VolumeStepsOnLowAndHighClampAndShowThePopup) {
    makeLibrary(1);
    MusicSettings& s = app.settings;
    app.audio.loudness.realTimeVolume = false; // the level itself, not a loudness target
    app.audio.loudness.volumeToggleMode = 1;   // Low
    s.lowVolume = 0.003f;
    clickSlot(21);
    EXPECT_EQ(s.lowVolume, 0.0f);
    EXPECT_EQ(s.volumeLevel, 0.0f);
    EXPECT_TRUE(app.display.view.volumePopupShown);
    s.lowVolume = 0.998f;
    clickSlot(22);
    EXPECT_EQ(s.lowVolume, 1.0f);

    app.audio.loudness.volumeToggleMode = 2; // High
    s.highVolume = 0.5f;
    clickSlot(22);
    EXPECT_FLOAT_EQ(s.highVolume, 0.505f);
    EXPECT_FLOAT_EQ(s.volumeLevel, 0.505f);
    EXPECT_EQ(s.lowVolume, 1.0f);
}

TEST_F(PanelControlsTest, StationListCellsTuneByTheirPlaceInTheNameList) {
    makeLibrary(12);
    app.stations.stationList.resize(3);
    app.radio.internetStations.resize(5);
    app.display.stationNames.clear();
    for (int i = 0; i < 3 + 5 + 12; ++i)
        app.display.stationNames.push_back("name " + std::to_string(i));
    PlayerState& p = app.stations.player;

    struct Case {
        int page, cell;
        int mode, index; // stationListIndex, internetStationIndex or currentPlaylistIndex
    };
    for (const Case c : {Case{1, 8, kModeMusicFolder, 10}, Case{0, 1, kModeStationList, 1},
                         Case{0, 4, kModeInternet, 1}, Case{0, 8, kModeMusicFolder, 0}}) {
        app.display.view.pageIndex = c.page;
        const PixelRect r = frame().listCells[static_cast<size_t>(c.cell)];
        ASSERT_FALSE(r.empty());
        p.stationMode = -1;
        click(centre(r));
        EXPECT_EQ(p.stationMode, c.mode) << c.page << "/" << c.cell;
        const int index = c.mode == kModeStationList ? p.stationListIndex
                          : c.mode == kModeInternet  ? p.internetStationIndex
                                                     : p.currentPlaylistIndex;
        EXPECT_EQ(index, c.index) << c.page << "/" << c.cell;
    }

    // Page 1 holds names 10 to 19: a cell past them is not drawn and a click there is nothing.
    app.display.stationNames.resize(13);
    app.display.view.pageIndex = 1;
    EXPECT_TRUE(frame().listCells[3].empty());
}

TEST_F(PanelControlsTest, PagingStopsAtTheFirstAndLastPage) {
    makeLibrary(1, 15);
    ViewState& v = app.display.view;
    auto pageAfter = [&](int slot, int times) {
        for (int i = 0; i < times; ++i)
            clickSlot(slot);
        return v.pageIndex;
    };
    // The station list: 11 names are two pages.
    app.display.stationNames.assign(11, "name");
    EXPECT_EQ(pageAfter(8, 1), -1);
    EXPECT_EQ(pageAfter(10, 1), 0);
    EXPECT_EQ(pageAfter(10, 3), 1);
    EXPECT_EQ(pageAfter(8, 5), -1);

    // 15 song results: page -1 shows 0 to 9, page 0 shows 10 to 14 and is the last.
    app.stations.player.sequencer.playSearchResult = true;
    for (int s = 0; s < 15; ++s)
        app.stations.search.results.push_back(SongRef{0, s});
    setSearchText(app, "song");
    EXPECT_EQ(pageAfter(10, 3), 0);
    EXPECT_FALSE(frame().listCells[4].empty());
    EXPECT_TRUE(frame().listCells[5].empty());
    click(centre(frame().listCells[4]));
    EXPECT_EQ(app.stations.player.sequencer.searchResultIndex, 14);
    EXPECT_EQ(pageAfter(8, 1), -1);
    click(centre(frame().listCells[3]));
    EXPECT_EQ(app.stations.player.sequencer.searchResultIndex, 3);
    app.stations.player.sequencer.playSearchResult = false;

    // The mix screen has two pages.
    v.radioSettingsView = 1;
    EXPECT_EQ(pageAfter(10, 4), 0);
    EXPECT_EQ(pageAfter(8, 4), -1);
}

TEST_F(PanelControlsTest, VolumeBarSetsTheFractionFromTheBottom) {
    makeLibrary(1);
    app.audio.loudness.realTimeVolume = false;
    const PixelRect bar = frame().volumeBar;
    ASSERT_FALSE(bar.empty());
    const int y = bar.y + bar.h - bar.h * 3 / 4;
    click(QPoint(bar.x + 1, y));
    EXPECT_NEAR(app.settings.volumeLevel, 0.75, 1.0 / bar.h);

    // A right click sets the level of the toggle position (High) to the fraction.
    app.audio.loudness.volumeToggleMode = 2;
    click(QPoint(bar.x + 1, bar.y + bar.h - bar.h / 4), Qt::RightButton);
    EXPECT_NEAR(app.settings.highVolume, 0.25, 1.0 / bar.h);
    EXPECT_EQ(app.settings.volumeLevel, app.settings.highVolume);
}

TEST_F(PanelControlsTest, ProgressStripSeeksTheCurrentStream) {
    const auto wav = dir.path() / "tone.wav";
    const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=10 "
                            "-ac 2 -ar 44100 '" +
                            wav.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    makeLibrary(1);
    app.audio.engine = std::make_shared<engine::AudioEngine>(app.audio.engineOptions);
    const Handle h = app.audio.engine->createFileStream(wav.string());
    ASSERT_NE(h, 0u);
    app.audio.loadIntoMain = false;
    app.audio.musicStream = h;

    // The strip is (3, 2, 490, 5) in design units: a click 40 % along seeks to 4 s.
    const Scale sc{app.window.scaleX, app.window.scaleY};
    ASSERT_FLOAT_EQ(sc.x, 2.0f);
    click(QPoint(sc.px(3 + 490 * 0.4f), sc.py(4)));
    EXPECT_NEAR(app.audio.engine->position(h), 4.0, 0.05);
    app.audio.engine.reset();
}

TEST_F(PanelControlsTest, BadgeClicksStepTheFavouriteCount) {
    makeLibrary(1);
    Song& song = app.library.playlists[0].songs[0];
    const PixelRect badge = frame().badges[0];
    ASSERT_FALSE(badge.empty());
    click(centre(badge), Qt::RightButton); // at 0 it stays 0
    EXPECT_EQ(song.favoriteCount, 0);
    click(centre(badge));
    click(centre(badge));
    EXPECT_EQ(song.favoriteCount, 2);
    EXPECT_EQ(song.isFavorite, 1);
    click(centre(badge), Qt::RightButton);
    click(centre(badge), Qt::RightButton);
    click(centre(badge), Qt::RightButton);
    EXPECT_EQ(song.favoriteCount, 0);
    EXPECT_EQ(song.isFavorite, 0);

    // An internet station's badge steps the station.
    app.radio.internetStations.resize(2);
    app.stations.player.currentKind = ItemKind::InternetStation;
    app.stations.player.internetStationIndex = 1;
    const PixelRect stationBadge = frame().badges[1];
    ASSERT_FALSE(stationBadge.empty());
    click(centre(stationBadge));
    EXPECT_EQ(app.radio.internetStations[1].favoriteCount, 1);
    EXPECT_EQ(app.radio.internetStations[1].favorite, 1);
}

TEST_F(PanelControlsTest, TooltipsFollowTheMouseWhileHelpIsOn) {
    makeLibrary(1);
    ViewState& v = app.display.view;
    const ControlSlots& slots = frame();
    const QPoint next = centre(slots.fixed[1]);
    const QPoint nowhere(slots.fixed[1].x, 2 * 60); // inside the big panel, on no control

    // Help off (the default): hovering shows the hand but no tooltip.
    move(next);
    EXPECT_TRUE(host.hand);
    EXPECT_EQ(v.hoveredElement, 1);
    EXPECT_FALSE(v.tooltipPending);
    EXPECT_TRUE(host.timerStarts.empty());
    move(nowhere);
    EXPECT_FALSE(host.hand);
    EXPECT_EQ(v.hoveredElement, -1);

    clickSlot(25); // help on
    move(next);
    EXPECT_TRUE(v.tooltipPending);
    EXPECT_EQ(v.tooltipText, "Next Song");
    EXPECT_EQ(host.timerStarts, std::vector<int>{5000});
    move(next + QPoint(1, 0)); // the same element: nothing new
    EXPECT_EQ(host.timerStarts.size(), 1u);
    move(nowhere);
    EXPECT_FALSE(v.tooltipPending);
    EXPECT_FALSE(v.tooltipExpiryArmed);
    EXPECT_EQ(host.timerStops, 1);

    move(centre(frame().volumeBar));
    EXPECT_EQ(v.tooltipText, "Adjust volume");
    move(centre(frame().badges[0]));
    EXPECT_EQ(v.tooltipText, "Click To Add Favorite Count / Right Click to Decrease");
    move(QPoint(app.display.breadcrumbItems.at(1).rect.x + 2,
                app.display.breadcrumbItems.at(1).rect.y + 2));
    EXPECT_EQ(v.tooltipText, "Search For Local Songs");
}

TEST_F(PanelControlsTest, HoveringTheAudiobookControlsShowsTheAudiobookUnlessLatched) {
    // The three controls are drawn only while an audiobook plays: place them by hand.
    ViewState& v = app.display.view;
    auto& fixed = app.display.slots.fixed;
    fixed[16] = PixelRect{100, 10, 20, 20};
    fixed[27] = PixelRect{130, 10, 20, 20};
    fixed[1] = PixelRect{160, 10, 20, 20};
    onMouseMove(app, host, 135, 15);
    EXPECT_TRUE(v.audioBookControlActive);
    onMouseMove(app, host, 165, 15); // another control
    EXPECT_FALSE(v.audioBookControlActive);
    onMouseMove(app, host, 135, 15);
    onMouseMove(app, host, 400, 200); // no control
    EXPECT_FALSE(v.audioBookControlActive);

    onLeftButtonDown(app, host, 105, 15); // control 16 latches the audiobook view
    EXPECT_TRUE(v.audioBookControlActive);
    EXPECT_TRUE(v.audioBookControlLatched);
    onMouseMove(app, host, 400, 200);
    onMouseMove(app, host, 165, 15);
    EXPECT_TRUE(v.audioBookControlActive);
    // With the audiobook shown the play control acts on the book.
    int bookPauses = 0;
    host.books.togglePause = [&] { ++bookPauses; };
    onLeftButtonDown(app, host, 135, 15);
    performSharedAction(app, host, 0);
    EXPECT_EQ(bookPauses, 2);
}

TEST_F(PanelControlsTest, BreadcrumbItemOpensTheSongSearchWithItsText) {
    makeLibrary(3);
    frame();
    const auto& items = app.display.breadcrumbItems;
    ASSERT_GE(items.size(), 3u); // "MP3 >", "Music", "Rock Hits", ...
    EXPECT_EQ(items[2].text, "Rock Hits");
    click(centre(items[2].rect));
    EXPECT_TRUE(app.stations.player.sequencer.playSearchResult);
    EXPECT_EQ(searchText(app), "Rock Hits");
    EXPECT_TRUE(app.library.typeAhead.searchBusy.load());
    app.workers.joinAll(); // the search runs on a worker
    EXPECT_EQ(songSearchResults(app).size(), 3u);
    EXPECT_EQ(app.display.view.pageIndex, -1);
}

TEST_F(PanelControlsTest, NoMusicFolderBreadcrumbOpensTheFoldersWindowAndTheDownloadPage) {
    frame();
    const auto& items = app.display.breadcrumbItems;
    ASSERT_EQ(items.size(), 3u);
    click(centre(items[0].rect)); // "Add Music" is no control
    click(centre(items[1].rect));
    EXPECT_EQ(host.libraryFolderWindows, 1);
    click(centre(items[2].rect));
    EXPECT_EQ(ui.openedPages(), std::vector<std::string>{kMusicDownloadPage});
    EXPECT_FALSE(app.stations.player.sequencer.playSearchResult);
}

TEST_F(PanelControlsTest, SearchChooserOpensTheStationSearch) {
    makeLibrary(1);
    clickSlot(14);
    const PixelRect internet = frame().choiceButtons[1];
    ASSERT_FALSE(internet.empty());
    move(centre(internet));
    EXPECT_EQ(app.display.view.chooserHover, 2);
    click(centre(internet));
    EXPECT_TRUE(app.display.view.stationSearchOpen);
    EXPECT_FALSE(app.display.view.searchChooserOpen);
    EXPECT_EQ(app.library.typeAhead.mode.load(), SearchMode::Stations);
    EXPECT_EQ(searchText(app), "");

    // A directory result tuned from the list, then "Add Station" copies it into the list.
    DirectoryStation d;
    d.name = "Loopback FM";
    d.url = "http://127.0.0.1:9/stream";
    {
        std::lock_guard lock(app.radio.resultsLock);
        app.radio.directoryResults = {d};
    }
    setSearchText(app, "loop");
    click(centre(frame().listCells[0]));
    EXPECT_TRUE(app.stations.player.searchResultsMode);
    EXPECT_EQ(app.stations.player.stationMode, kModeInternet);
    EXPECT_EQ(app.stations.player.internetStationIndex, 0);
    const PixelRect add = frame().addStation;
    ASSERT_FALSE(add.empty());
    click(centre(add));
    app.workers.joinAll(); // the playlist check runs on a worker and posts the addition
    ui.runPosted();
    EXPECT_TRUE(ui.messages().empty()); // the panel shows no box
    ASSERT_EQ(app.radio.internetStations.size(), 1u);
    EXPECT_EQ(app.radio.internetStations[0].url, d.url);
    EXPECT_EQ(host.stationListChanges, 1);

    // Next station while results play leaves them: back to the station list.
    clickSlot(5);
    EXPECT_FALSE(app.stations.player.searchResultsMode);
    EXPECT_EQ(app.stations.player.stationMode, kModeStationList);
    EXPECT_FALSE(app.display.view.stationSearchOpen);
}

TEST_F(PanelControlsTest, MixBarsSetTheirValueFromTheClick) {
    makeLibrary(1);
    app.display.view.radioSettingsView = 1;
    const PixelRect bar = frame().mixBars[0];
    ASSERT_FALSE(bar.empty());
    click(QPoint(bar.x + bar.w / 2, bar.y + bar.h / 2));
    EXPECT_EQ(app.settings.rawMIDI, 50);
    click(QPoint(bar.x, bar.y + 1));
    EXPECT_EQ(app.settings.rawMIDI, 0);

    app.display.view.pageIndex = 0; // the time bars: fade up to 20000 ms
    const PixelRect fade = frame().mixBars[4];
    click(QPoint(fade.x + fade.w / 4, fade.y + 1));
    EXPECT_EQ(app.settings.FADE_DURATION_MS, 5000);
}

TEST(WindowKeys, KeyEventsOfTheWindowGiveTheTypedKeys) {
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers mods;
        int vk;
    };
    for (const Case c : {Case{Qt::Key_R, Qt::NoModifier, 'R'}, Case{Qt::Key_7, {}, '7'},
                         Case{Qt::Key_Exclam, Qt::ShiftModifier, '1'},
                         Case{Qt::Key_ParenRight, Qt::ShiftModifier, '0'},
                         Case{Qt::Key_Space, {}, 0x20}, Case{Qt::Key_Return, {}, 0x0D},
                         Case{Qt::Key_Enter, {}, 0x0D}, Case{Qt::Key_Backspace, {}, 0x08},
                         Case{Qt::Key_Shift, Qt::ShiftModifier, 0x10}, Case{Qt::Key_F5, {}, 0}}) {
        QKeyEvent e(QEvent::KeyPress, c.qtKey, c.mods);
        EXPECT_EQ(virtualKeyOf(e), c.vk) << c.qtKey;
    }
}

} // namespace
} // namespace tr

#include "app/Settings.hpp"
#include "display/DisplayState.hpp"
#include "display/Frame.hpp"
#include "display/Glyphs.hpp"
#include "display/PanelModel.hpp"
#include "display/PanelPainter.hpp"
#include "display/PanelText.hpp"
#include "display/RecordingCanvas.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

namespace tr {
namespace {

using test::RecordingCanvas;

struct Frame {
    DisplayState display;
    MusicSettings settings;
    PanelModel model;

    RecordingCanvas draw(int w, int h) {
        RecordingCanvas canvas(w, h);
        drawFrame(display, settings, model, canvas, Scale::forClient(w, h));
        return canvas;
    }
};

TEST(Breadcrumb, SplitTrimsDropsEmptyPiecesAndMarksTheFirst) {
    EXPECT_EQ(splitBreadcrumb("MP3 >  Late Night > > Blue  >"),
              (std::vector<std::string>{"MP3 >", "Late Night", "Blue"}));
    EXPECT_EQ(splitBreadcrumb("  Alone  "), (std::vector<std::string>{"Alone"}));
    EXPECT_TRUE(splitBreadcrumb(" > > ").empty());
}

TEST(Breadcrumb, LongTextIsCutAfterTheThirdLine) {
    // At scale 1 an item of n letters is 11 * n / 2 + 20 pixels wide: sixteen letters give
    // 108, so four of them fill a 465-pixel line and three lines hold fewer than 15 items.
    auto name = [](size_t i) {
        return "Item" + std::string(1, static_cast<char>('a' + i % 26)) + "xxxxxxxxxxx";
    };
    std::string text = "Kind";
    for (size_t i = 0; i < 40; ++i)
        text += " > " + name(i);
    RecordingCanvas canvas(500, 155);
    PanelPainter p(canvas, Scale{1, 1}, ColorRoles{}, nullptr, 0);
    auto items = p.drawBreadcrumb(text, 9, 14, 465);

    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, "Kind >");
    std::vector<int> lineTops;
    for (const BreadcrumbItem& item : items) {
        EXPECT_LE(item.rect.x + item.rect.w, 9 + 465) << item.text;
        if (lineTops.empty() || lineTops.back() != item.rect.y)
            lineTops.push_back(item.rect.y);
    }
    // The first line holds the kind at y 14 and later items one pixel lower; then two more
    // lines 13 pixels apart, and nothing on a fourth.
    EXPECT_EQ(lineTops, (std::vector<int>{14, 15, 28, 41}));
    EXPECT_LT(items.size(), 15u);
    // Items keep their order up to the cut.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_EQ(items[i].text, name(i - 1));
}

TEST(Breadcrumb, AtMostFifteenItemsArePlaced) {
    std::string text = "K";
    for (int i = 0; i < 30; ++i)
        text += " > a";
    RecordingCanvas canvas(500, 155);
    PanelPainter p(canvas, Scale{1, 1}, ColorRoles{}, nullptr, 0);
    EXPECT_EQ(p.drawBreadcrumb(text, 9, 14, 465).size(), 15u);
}

TEST(Breadcrumb, LocalSongShowsKindFoldersAndSoundfont) {
    EXPECT_EQ(localBreadcrumb(0, "/home/u/Music/video_game.midi/boss_theme/b1.mid",
                              {"/home/u/Music/video_game.midi"}, "Creative_1mgm.sf2"),
              "MIDI > Video Game Midi > Boss Theme > Creative_1mgm.sf2");
    EXPECT_EQ(localBreadcrumb(1, "/m/Jazz/a.mp3", {"/m/Jazz"}, "x.sf2"), "MP3 > Jazz");
    // A song outside every registered folder shows its own folder.
    EXPECT_EQ(localBreadcrumb(2, "/other/mods/tune.xm", {"/m"}, ""), "Tracker > Mods");
}

TEST(StationNames, CustomThenInternetThenPlaylistsCutBeforeTheDefaultSoundfont) {
    auto names =
        stationNameList({"Top"}, {"Radio One"}, {"MIDI > Games > Creative_1mgm.sf2", "MP3 > Jazz"});
    EXPECT_EQ(names, (std::vector<std::string>{"Top", "Radio One", "MIDI > Games", "MP3 > Jazz"}));
}

TEST(StationNames, ElevenNamesFillTwoPages) {
    Frame f;
    for (int i = 0; i < 11; ++i)
        f.display.stationNames.push_back("Station " + std::to_string(i));
    auto countCells = [&](int page) {
        f.display.view.pageIndex = page;
        RecordingCanvas c = f.draw(500, 155);
        int n = 0;
        for (const PixelRect& r : f.display.slots.listCells)
            n += r.empty() ? 0 : 1;
        EXPECT_EQ(c.findText("Station 10") != nullptr, page == 1);
        return n;
    };
    EXPECT_EQ(countCells(0), 10);
    EXPECT_EQ(countCells(1), 1);
    // The cell of item 10 is the first cell of page 1, at (13, 15, 232, 12).
    EXPECT_EQ(f.display.slots.listCells[0], (PixelRect{13, 15, 232, 12}));
}

TEST(Dial, FrequencyByStationMode) {
    struct Case {
        int mode, loadedPlaylist, playlists, station, stations;
        const char* shown;
    };
    const Case cases[] = {
        {4, 0, 3, 0, 2, "100.0"}, // two internet stations, three playlists
        {4, 1, 3, 1, 2, "103.0"},
        {0, 0, 3, 0, 2, "88.7"},
        {0, 2, 3, 0, 2, "92.5"}, // 88.7 + 2 x 11.3 / 6
        {2, 0, 3, 0, 2, "96.2"}, // 100 - 2 x 11.3 / 6
        {3, 0, 3, 0, 2, "98.1"},
        {4, 0, 3, 0, 0, "100.0"}, // no internet station: no division by zero
        {7, 0, 3, 0, 2, "88.7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            formatDial(dialFrequency(c.mode, c.loadedPlaylist, c.playlists, c.station, c.stations)),
            c.shown)
            << "mode " << c.mode << " station " << c.station;
}

TEST(Frame, TextureAlphaZeroDrawsPlainColours) {
    Frame f;
    Bitmap tex;
    tex.width = tex.height = 2;
    tex.pixels.assign(4, 0xFF808080u);
    f.display.backgroundTexture = tex;
    f.display.displayTexture = tex;
    f.model.hasPlayableSong = true;
    f.model.breadcrumb = "MP3 > Jazz > Blue";

    f.settings.bkTextureAlpha = 0;
    f.settings.textureAlpha = 0;
    RecordingCanvas plain = f.draw(500, 155);
    EXPECT_TRUE(plain.backgroundTiles.empty());
    EXPECT_TRUE(plain.tiles.empty());

    f.settings.bkTextureAlpha = 35;
    f.settings.textureAlpha = 25;
    RecordingCanvas textured = f.draw(500, 155);
    EXPECT_EQ(textured.backgroundTiles, std::vector<int>{35});
    ASSERT_FALSE(textured.tiles.empty());
    EXPECT_EQ(textured.tiles.front().alpha, 25);
}

TEST(Frame, EmptyTextureSlotsDrawPlainPanels) {
    Frame f;
    f.settings.textureAlpha = 25;
    RecordingCanvas c = f.draw(500, 155);
    EXPECT_TRUE(c.tiles.empty());
    EXPECT_TRUE(c.backgroundTiles.empty());
}

TEST(Frame, SlotsAreEmptiedEveryFrame) {
    Frame f;
    f.model.audioBookPlaying = true;
    f.draw(500, 155);
    EXPECT_FALSE(f.display.slots.fixed[27].empty());
    f.model.audioBookPlaying = false;
    f.draw(500, 155);
    EXPECT_TRUE(f.display.slots.fixed[27].empty());
    // Slot 11 is drawn on the now-playing screen, not on a station list page.
    EXPECT_FALSE(f.display.slots.fixed[11].empty());
    f.display.view.pageIndex = 0;
    f.draw(500, 155);
    EXPECT_TRUE(f.display.slots.fixed[11].empty());
}

TEST(Frame, MixScreenWithAllWeightsZeroShowsZeroPercent) {
    Frame f;
    f.display.view.radioSettingsView = 1;
    f.settings.rawMIDI = f.settings.rawMP3 = f.settings.rawTracker = f.settings.rawFav =
        f.settings.rawRadio = 0;
    RecordingCanvas c = f.draw(500, 155);
    EXPECT_NE(c.findText("MIDI: 0.0%"), nullptr);
    EXPECT_NE(c.findText("Internet Radio: 0.0%"), nullptr);

    f.settings.rawMIDI = 50;
    f.settings.rawRadio = 50;
    c = f.draw(500, 155);
    EXPECT_NE(c.findText("MIDI: 50.0%"), nullptr);
    EXPECT_EQ(f.display.slots.mixBars[0], (PixelRect{170, 17, 300, 8}));
}

TEST(Frame, VolumePopupArmsTheExpiryOnce) {
    Frame f;
    f.model.hasPlayableSong = true;
    f.display.view.volumePopupShown = true;
    f.settings.highVolume = 0.8f;
    RecordingCanvas c = f.draw(500, 155);
    EXPECT_NE(c.findText("High Vol: 0.80 | RMS: 28000"), nullptr);
    EXPECT_EQ(f.display.timer2001RequestMs, 3000);
    EXPECT_TRUE(f.display.displayRefreshRequested);
    f.display.timer2001RequestMs = 0;
    f.draw(500, 155);
    EXPECT_EQ(f.display.timer2001RequestMs, 0);
}

TEST(Frame, TimeLineOfALocalSong) {
    Frame f;
    f.model.hasPlayableSong = true;
    f.model.position = 75.5;
    f.model.length = 200;
    f.model.fadeOutStart = 130;
    f.model.playCount = 3;
    f.model.volume = 0.5f;
    f.model.loudness = 1234;
    RecordingCanvas c = f.draw(500, 155);
    EXPECT_NE(c.findText("Time: 01:15 / 03:20  Fade Out: 00:54 | 02:10  Play Count: 3 Vol: 0.50 "
                         "|  1234 "),
              nullptr);
    f.model.realTimeVolume = false;
    c = f.draw(500, 155);
    EXPECT_NE(c.findText("Time: 01:15 / 03:20  Fade Out: 00:54 | 02:10  Play Count: 3 Vol: 0.50 "),
              nullptr);
}

TEST(Frame, ValuesThatAreNotNumbersShowAsZero) {
    struct Case {
        const char* what;
        std::function<void(Frame&)> set;
        const char* shown;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"local song", [](Frame&) {},
         "Time: 00:00 / 00:00  Fade Out: 00:00 | 00:00  Play Count: 0 "
         "Vol: 0.00 |     0 "},
        {"station of the list",
         [](Frame& f) {
             f.model.internetStationPlaying = true;
             f.model.stationMode = 4;
         },
         "Time: 00:00  Vol: 0.00 |     0"},
        {"station of the rotation", [](Frame& f) { f.model.internetStationPlaying = true; },
         "Time: 00:00  Fade Out in: 00:00 | 00:00 Vol: 0.00 |     0"},
        {"audiobook", [](Frame& f) { f.display.view.audioBookControlActive = true; },
         "Time: 00:00:00 / 00:00:00  Vol: 0.00 | RMS     0"},
    };
    for (const Case& c : cases) {
        Frame f;
        f.model.hasPlayableSong = true;
        f.model.position = f.model.length = f.model.fadeOutStart = nan;
        f.model.volume = f.model.loudness = static_cast<float>(nan);
        f.model.bookPosition = f.model.bookLength = nan;
        f.model.bookVolume = f.model.bookLoudness = static_cast<float>(nan);
        c.set(f);
        RecordingCanvas canvas = f.draw(500, 155);
        EXPECT_NE(canvas.findText(c.shown), nullptr) << c.what;
        for (const RecordingCanvas::Text& t : canvas.texts)
            EXPECT_EQ(t.text.find("nan"), std::string::npos) << c.what << ": " << t.text;
    }
    RecordingCanvas canvas(500, 155);
    PanelPainter(canvas, Scale{1, 1}, ColorRoles{}, nullptr, 0)
        .drawProgressBar(217, 20, 40, 6, nan, Rgb{}, Rgb{}, Rgb{});
    EXPECT_NE(canvas.findText("0%"), nullptr) << "a book's progress";
}

TEST(Frame, PlayControlShowsPauseAndStop) {
    const std::pair<Transport, int> cases[] = {
        {Transport::Playing, 0}, {Transport::Paused, 30}, {Transport::Stopped, 3}};
    for (auto [transport, glyph] : cases) {
        Frame f;
        f.model.transport = transport;
        RecordingCanvas canvas = f.draw(500, 155);
        const PixelRect slot = f.display.slots.fixed[0];
        const RecordingCanvas::Text* drawn = nullptr;
        for (const RecordingCanvas::Text& t : canvas.texts)
            if (t.rect == slot)
                drawn = &t;
        ASSERT_NE(drawn, nullptr) << glyph;
        EXPECT_EQ(drawn->text, glyphText(glyph));
        EXPECT_EQ(slot, (PixelRect{246, 135, 15, 15})) << "the control keeps its place";
    }
}

} // namespace
} // namespace tr

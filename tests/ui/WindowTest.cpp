// The window and the panel on Qt's offscreen platform.

#include "app/App.hpp"
#include "platform/keys/Keys.hpp"
#include "platform/keys/x11/X11Keys.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"
#include "ui/MainWindow.hpp"
#include "ui/PanelWidget.hpp"
#include "ui/QtCanvas.hpp"

#include "display/Bitmap.hpp"
#include "display/Frame.hpp"
#include "display/Lifecycle.hpp"
#include "display/PanelModel.hpp"
#include "display/PanelPainter.hpp"
#include "ui/PanelSource.hpp"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>

// fontconfig keeps its pattern caches for the life of the process; the leak checker of the
// sanitizer build is told so (the function is only looked up by that runtime).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace tr {
namespace {

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Handles the pending events and what they post in turn: a marked rectangle is recorded in a
// posted event, and its pixels reach the window in the paint that one asks for.
void handlePendingEvents() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Fixture {
    Fixture() { qtApp(); }
    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 5u};
};

// Forwards to the Qt canvas and remembers the font of every text.
class FontRecorder final : public Canvas {
public:
    explicit FontRecorder(Canvas& inner) : c_(inner) {}
    int width() const override { return c_.width(); }
    int height() const override { return c_.height(); }
    void fillBackground(Rgb a, const Bitmap* b, int d) override { c_.fillBackground(a, b, d); }
    void fillRect(PixelRect r, Rgb a) override { c_.fillRect(r, a); }
    void strokeRect(PixelRect r, Rgb a, int w) override { c_.strokeRect(r, a, w); }
    void roundedRect(PixelRect r, float d, Rgb a, Rgb b, float w) override {
        c_.roundedRect(r, d, a, b, w);
    }
    void tileTexture(PixelRect r, float d, const Bitmap& t, int a) override {
        c_.tileTexture(r, d, t, a);
    }
    void fillEllipse(PixelRect r, Rgb a) override { c_.fillEllipse(r, a); }
    void polyline(const std::vector<PointF>& p, Rgb a, float w) override { c_.polyline(p, a, w); }
    void fillPolygon(const std::vector<PointF>& p, Rgb a) override { c_.fillPolygon(p, a); }
    void drawText(PixelRect r, std::string_view t, FontSpec f, Rgb a, int flags) override {
        fonts[std::string(t)] = f.pixelHeight;
        c_.drawText(r, t, f, a, flags);
    }
    int textWidth(std::string_view t, FontSpec f) override { return c_.textWidth(t, f); }

    std::map<std::string, int> fonts;

private:
    Canvas& c_;
};

// One frame of the now-playing screen at a client size, on the Qt canvas.
std::map<std::string, int> drawNowPlaying(App& app, QSize size) {
    QImage back(size, QImage::Format_RGB32);
    QtCanvasCache cache;
    PanelModel model;
    model.hasPlayableSong = true;
    model.title = "Blue Hour Walk";
    model.stationLine = "Late Night Jazz";
    QtCanvas qt(back, cache);
    FontRecorder canvas(qt);
    drawFrame(app.display, app.settings, model, canvas,
              Scale::forClient(size.width(), size.height()));
    return canvas.fonts;
}

TEST(PanelSlots, DesignPositionsAt500And1000Wide) {
    Fixture f;
    struct Slot {
        int slot;
        PixelRect at500, at1000;
    };
    // Glyph squares are 15 x scaleMin; round buttons record their inner disc (3/4 of 20).
    const Slot cases[] = {
        {0, {246, 135, 15, 15}, {492, 135, 15, 15}},  {1, {263, 135, 15, 15}, {526, 135, 15, 15}},
        {2, {212, 135, 15, 15}, {424, 135, 15, 15}},  {3, {229, 135, 15, 15}, {458, 135, 15, 15}},
        {4, {68, 108, 15, 15}, {143, 108, 15, 15}},   {5, {398, 108, 15, 15}, {803, 108, 15, 15}},
        {7, {470, 82, 15, 10}, {940, 82, 30, 10}},    {8, {150, 85, 15, 15}, {300, 85, 15, 15}},
        {9, {240, 85, 13, 13}, {480, 85, 13, 13}},    {10, {330, 85, 15, 15}, {660, 85, 15, 15}},
        {11, {467, 15, 18, 10}, {934, 15, 36, 10}},   {12, {478, 133, 15, 15}, {963, 133, 15, 15}},
        {13, {95, 125, 10, 10}, {190, 125, 10, 10}},  {14, {370, 125, 10, 10}, {740, 125, 10, 10}},
        {15, {355, 125, 10, 10}, {710, 125, 10, 10}}, {21, {475, 65, 15, 15}, {950, 65, 15, 15}},
        {22, {475, 30, 15, 15}, {950, 30, 15, 15}},   {25, {110, 125, 10, 10}, {220, 125, 10, 10}},
    };
    for (int width : {500, 1000}) {
        auto fonts = drawNowPlaying(f.app, QSize(width, 155));
        // Fonts follow scaleMin, which stays 1: the station panel's 15 and the time line's 14.
        EXPECT_EQ(fonts["Late Night Jazz"], 15) << width;
        EXPECT_EQ(fonts["Blue Hour Walk"], 26) << width;
        const auto& fixed = f.app.display.slots.fixed;
        for (const Slot& s : cases)
            EXPECT_EQ(fixed[static_cast<size_t>(s.slot)], width == 500 ? s.at500 : s.at1000)
                << "slot " << s.slot << " at width " << width;
        EXPECT_EQ(f.app.display.slots.volumeBar,
                  (width == 500 ? PixelRect{493, 2, 6, 95} : PixelRect{986, 2, 12, 95}));
        EXPECT_FALSE(fixed[6].empty()); // the kind glyph of a local station with songs
        EXPECT_TRUE(fixed[16].empty()); // the audiobook controls only while a book plays
    }
}

TEST(PanelSlots, TextFitsItsPanelOnTheRealFonts) {
    Fixture f;
    QImage back(QSize(500, 155), QImage::Format_RGB32);
    QtCanvasCache cache;
    QtCanvas canvas(back, cache);
    PanelPainter p(canvas, Scale{1, 1}, ColorRoles{}, nullptr, 0);
    const std::string longName(120, 'W');
    const int size = p.fitFont(longName, FontSpec{FontFace::Text, 26, false}, 480);
    EXPECT_LT(size, 26);
    EXPECT_LE(canvas.textWidth(longName, FontSpec{FontFace::Text, size, false}), 480);
    EXPECT_GT(canvas.textWidth(longName, FontSpec{FontFace::Text, size + 1, false}), 480);
}

// A small texture of scattered colours, so that any misplaced tile shows.
Bitmap noiseTexture(int width, int height, uint64_t serial) {
    Bitmap texture;
    texture.width = width;
    texture.height = height;
    texture.serial = serial;
    for (int i = 0; i < width * height; ++i)
        texture.pixels.push_back(0xff000000u | uint32_t(i * 2654435761u) >> 8);
    return texture;
}

// The background is a period of the texture over the colour, tiled from the origin: the same
// pixels as blending the tiled texture over the whole window, inside a clip region too.
TEST(PanelCanvas, BackgroundTilesOnePeriodAsTheWholeLayerWouldBe) {
    Fixture f;
    const Bitmap texture = noiseTexture(7, 5, 91);
    const Rgb color{40, 90, 200};
    for (int alpha : {0, 96, 255}) {
        SCOPED_TRACE(alpha);
        QImage expected(QSize(123, 61), QImage::Format_RGB32);
        {
            QImage image(texture.width, texture.height, QImage::Format_RGB32);
            for (int y = 0; y < texture.height; ++y)
                std::copy_n(&texture.pixels[size_t(y * texture.width)], texture.width,
                            reinterpret_cast<uint32_t*>(image.scanLine(y)));
            QPainter p(&expected);
            p.fillRect(expected.rect(), QColor(color.r, color.g, color.b));
            p.setOpacity(alpha / 255.0);
            if (alpha > 0)
                p.drawTiledPixmap(expected.rect(), QPixmap::fromImage(image));
        }
        QtCanvasCache cache;
        QImage whole(expected.size(), QImage::Format_RGB32);
        QtCanvas(whole, cache).fillBackground(color, &texture, alpha);
        EXPECT_EQ(whole, expected);

        QImage clipped(expected.size(), QImage::Format_RGB32);
        clipped.fill(Qt::black);
        const QRegion clip = QRegion(10, 3, 31, 17) + QRegion(64, 40, 50, 21);
        QtCanvas(clipped, cache, clip).fillBackground(color, &texture, alpha);
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                ASSERT_EQ(clipped.pixel(x, y), clip.contains(QPoint(x, y))
                                                   ? expected.pixel(x, y)
                                                   : QColor(Qt::black).rgb())
                    << x << "," << y;
    }
}

// A large rounded panel and its texture are drawn from small pieces (corners, a stretched edge
// row and column, the faded texture tiled): the same pixels as blending a layer of the panel's
// own size, at odd sizes and positions, thin and thick outlines, and inside a clip region.
TEST(PanelCanvas, LargeRoundedPanelsGiveTheirWholeLayersPixels) {
    Fixture f;
    const Bitmap texture = noiseTexture(9, 6, 92);
    struct Case {
        PixelRect r;
        float diameter, border;
        int alpha;
    };
    const Case cases[] = {
        {{3, 4, 180, 70}, 24.0f, 1.0f, 60},  {{17, 9, 151, 47}, 13.5f, 2.5f, 255},
        {{0, 0, 200, 100}, 0.0f, 0.0f, 25},  {{5, 2, 97, 89}, 40.0f, 3.0f, 128},
        {{40, 30, 21, 25}, 30.0f, 1.0f, 90}, // too small for pieces: the layer itself
    };
    const Rgb fill{12, 40, 70}, border{230, 240, 250};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.w << " x " << c.r.h << " corner " << c.diameter);
        for (const QRegion& clip : {QRegion(), QRegion(20, 0, 60, 15) + QRegion(0, 50, 210, 9)}) {
            QtCanvasCache reference, cache;
            QImage expected(QSize(220, 110), QImage::Format_RGB32);
            expected.fill(QColor(200, 120, 40));
            {
                QPainter p(&expected);
                if (!clip.isEmpty())
                    p.setClipRegion(clip);
                p.drawImage(
                    c.r.x, c.r.y,
                    reference.panel(QSize(c.r.w, c.r.h), c.diameter, fill, border, c.border));
                p.drawImage(c.r.x, c.r.y,
                            reference.tile(QSize(c.r.w, c.r.h), c.diameter, texture, c.alpha));
            }
            QImage drawn(expected.size(), QImage::Format_RGB32);
            drawn.fill(QColor(200, 120, 40));
            {
                QtCanvas canvas(drawn, cache, clip);
                canvas.roundedRect(c.r, c.diameter, fill, border, c.border);
                canvas.tileTexture(c.r, c.diameter, texture, c.alpha);
            }
            int wrong = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    wrong += drawn.pixel(x, y) != expected.pixel(x, y);
            EXPECT_EQ(wrong, 0) << (clip.isEmpty() ? "whole" : "clipped");
        }
    }
}

TEST(Window, MenuBarFollowsTheTable) {
    Fixture f;
    NoKeys keys;
    MainWindow window(f.app, keys);
    window.buildMainMenu();
    const QList<QAction*> tops = window.menuBar()->actions();
    ASSERT_EQ(tops.size(), 7);
    EXPECT_EQ(tops[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(tops[6]->text(), QStringLiteral("&Update"));
    QMenu* settings = tops[2]->menu();
    ASSERT_NE(settings, nullptr);
    const QList<QAction*> items = settings->actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[2]->text(), QStringLiteral("Hotkeys \\ Game Controllers"));
    EXPECT_EQ(items[4]->text(), QStringLiteral("Equalizer "));
    EXPECT_EQ(items[4]->data().toInt(), 26);
}

TEST(Window, BorderlessToggleHidesTheMenuBarAndKeepsThePosition) {
    Fixture f;
    NoKeys keys;
    MainWindow window(f.app, keys);
    window.buildMainMenu();
    window.move(40, 30);
    window.show();
    const QPoint before = window.frameGeometry().topLeft();
    window.toggleBorderless();
    EXPECT_TRUE(window.isBorderless());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.menuBar()->isVisible());
    EXPECT_EQ(window.frameGeometry().topLeft(), before);
    window.toggleBorderless();
    EXPECT_FALSE(window.isBorderless());
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_TRUE(window.isVisible());
}

TEST(Window, ExitFromTheMenuSavesOnceAndStopsTheTimers) {
    Fixture f;
    f.app.paths.dataFolder = f.dir.str();
    NoKeys keys;
    MainWindow window(f.app, keys);
    startTimers(window);
    EXPECT_TRUE(window.timerActive(kTimerFrame));
    menuCommand(window.context(), 3);
    EXPECT_TRUE(f.app.stateSaved);
    for (int id : {kTimerFrame, kTimerLatches, kTimerInput})
        EXPECT_FALSE(window.timerActive(id)) << id;
    // The close box afterwards does not save again.
    std::filesystem::remove(f.dir.path() / "MusicSettings.json");
    window.close();
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "MusicSettings.json"));
    EXPECT_FALSE(window.timerActive(kTimerSlow));
}

TEST(Window, PaintDrawsTheFrameIntoTheWindow) {
    Fixture f;
    NoKeys keys;
    MainWindow window(f.app, keys);
    window.resize(500, 155);
    window.show();
    const QImage shot = window.grab().toImage();
    handlePendingEvents();
    EXPECT_EQ(window.panel().shownPixels().size(), window.panel().size());
    EXPECT_EQ(f.app.window.clientWidth, window.panel().width());
    EXPECT_FLOAT_EQ(f.app.window.scaleX, window.panel().width() / 500.0f);
    // The volume bar was drawn and recorded.
    EXPECT_FALSE(f.app.display.slots.volumeBar.empty());
    EXPECT_FALSE(shot.isNull());
}

TEST(Window, MarkedRectanglesAreRedrawnAfterTheEvent) {
    Fixture f;
    NoKeys keys;
    MainWindow window(f.app, keys);
    window.resize(500, 155);
    window.show();
    window.grab();         // the first whole frame
    handlePendingEvents(); // and whatever showing the window asked for
    PanelWidget& panel = window.panel();
    auto pixel = [&](int x, int y) { return QColor(panel.shownPixels().pixel(x, y)); };
    ASSERT_EQ(pixel(10, 3), QColor(255, 255, 255)); // progress strip in the text colour

    f.app.settings.textR = 200;
    f.app.settings.textG = f.app.settings.textB = 0;
    window.invalidate(PixelRect{5, 2, 490, 10}); // timer 1's progress strip
    EXPECT_EQ(pixel(10, 3), QColor(255, 255, 255)) << "drawn once the event is handled";
    handlePendingEvents();
    EXPECT_EQ(pixel(10, 3), QColor(200, 0, 0));
    // The volume bar reaches into the marked strip by two columns: it is redrawn whole, not
    // only where the strip cuts it.
    EXPECT_EQ(pixel(497, 10), QColor(200, 0, 0));
}

// The panel paints only what may have changed since the frame the window shows; after any mix
// of changes and marked rectangles, the whole panel as the window shows it must
// be what a whole frame drawn afresh gives, at the design size, a small window and the initial
// size, where the time line sits at other heights against timer 1's strips.
TEST(Window, PartialRepaintsGiveTheWholeFramesPixels) {
    Fixture f;
    if (const char* source = std::getenv("TR_SOURCE_DIR"))
        f.app.paths.workingDirectory = std::string(source) + "/data";
    loadDefaultTextures(f.app); // textured panels and background, when the folder has them
    App& app = f.app;
    app.library.counts.playableSongCount = 1; // the time line shows
    SequencerState& seq = app.stations.player.sequencer;
    NoKeys keys;

    for (QSize size : {QSize(500, 155), QSize(800, 250), QSize()}) {
        app.audio.currentTitle = "Blue Hour Walk";
        seq.playPosition = 43;
        seq.songLength = 210;
        seq.endTime = 120;
        app.audio.loudness.currentVolume = 0.62f;
        app.settings.textR = 255;
        app.settings.textureAlpha = 25;

        MainWindow window(app, keys);
        if (size.isValid())
            window.resize(size);
        window.show();
        window.grab();
        handlePendingEvents();
        PanelWidget& panel = window.panel();
        const QRect all = panel.rect();
        const Scale s{app.window.scaleX, app.window.scaleY};
        QRegion strips(s.px(5), s.py(2), s.px(495) - s.px(5), s.py(12) - s.py(2));
        strips += QRect(s.px(20), s.py(70), s.px(520) - s.px(20), s.py(140) - s.py(70));

        struct Step {
            const char* what;
            std::function<void()> change;
            bool whole; // the whole panel marked, else timer 1's strips
        };
        const Step steps[] = {
            {"one second on", [&] { seq.playPosition = 44; }, false},
            {"the tens of seconds", [&] { seq.playPosition = 50.2; }, false},
            {"the minute", [&] { seq.playPosition = 61; }, false},
            {"a longer title", [&] { app.audio.currentTitle = "Smoky Room Revisited"; }, false},
            {"a kerned letter", [&] { app.audio.currentTitle = "Smoky Room RevisiTed"; }, false},
            {"real-time levels", [&] { app.audio.loudness.realTimeVolume = true; }, false},
            {"both figures",
             [&] {
                 seq.playPosition = 62;
                 app.audio.loudness.averageRms = 871.0f;
             },
             false},
            {"volume and loudness",
             [&] {
                 app.audio.loudness.currentVolume = 0.5f;
                 app.audio.loudness.averageRms = 880.0f;
             },
             false},
            {"text colour", [&] { app.settings.textR = 200; }, false},
            {"texture alpha", [&] { app.settings.textureAlpha = 60; }, true},
            {"a song without length", [&] { seq.songLength = 0; }, false},
            {"back to a long song", [&] { seq.songLength = 3599; }, false},
        };
        for (const Step& step : steps) {
            step.change();
            const QRegion marked = step.whole ? QRegion(all) : strips & all;
            for (const QRect& r : marked)
                window.invalidate(PixelRect{r.x(), r.y(), r.width(), r.height()});
            handlePendingEvents();

            QImage fresh(panel.size(), QImage::Format_RGB32);
            {
                QtCanvasCache cache;
                QtCanvas canvas(fresh, cache);
                PanelModel model;
                collectPanelModel(app, model);
                drawFrame(app.display, app.settings, model, canvas, s);
            }
            const QImage shown = panel.shownPixels();
            ASSERT_EQ(shown.size(), fresh.size());
            int wrong = 0;
            for (int y = 0; y < all.height(); ++y)
                for (int x = 0; x < all.width(); ++x)
                    wrong += shown.pixel(x, y) != fresh.pixel(x, y);
            EXPECT_EQ(wrong, 0) << step.what << " at " << all.width() << " x " << all.height();
        }
    }
}

// While a search is typed, Alt and the letters after it reach the search and never the menu
// bar; Alt+B keeps toggling the frame.
TEST(Window, SearchTypingKeepsAltKeysFromTheMenuBar) {
    Fixture f;
    FocusKeys keys;
    MainWindow window(f.app, keys);
    window.buildMainMenu();
    window.resize(500, 200);
    window.show();
    QCoreApplication::processEvents();
    auto openMenu = [] { return QApplication::activePopupWidget(); };

    // Without a search the mnemonics work: Alt+U opens "&Update".
    QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
    ASSERT_NE(openMenu(), nullptr);
    openMenu()->close();
    QCoreApplication::processEvents();

    f.app.stations.player.sequencer.playSearchResult = true;
    for (int virtualKey : {'S', 'U', 'P'})
        keys.isKeyDown(virtualKey); // read: only new presses count
    QTest::keyClick(&window, Qt::Key_Alt);
    QTest::keyClicks(&window, QStringLiteral("sup"));
    QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(window.menuBar()->activeAction(), nullptr);
    for (int virtualKey : {'S', 'U', 'P'})
        EXPECT_TRUE(keys.isKeyDown(virtualKey)) << static_cast<char>(virtualKey);

    QTest::keyClick(&window, Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(window.isBorderless());
    QTest::keyClick(&window, Qt::Key_Alt);
    EXPECT_FALSE(window.isBorderless());
}

} // namespace
} // namespace tr

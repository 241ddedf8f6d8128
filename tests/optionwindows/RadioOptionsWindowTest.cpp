// The "Radio Options" window driven through its fields: the share labels, every field stored
// at once, the ranges, and what "Exit" reads once more.

#include "optionwindows/WindowFixture.hpp"

#include "app/App.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/ui/RadioOptionsWindow.hpp"
#include "support/TempDir.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>

namespace tr::test {
namespace {

constexpr int kMidi = 1001, kMp3 = 1003, kTracker = 1005, kFav = 1007, kMinSong = 1009;
constexpr int kMaxSong = 1011, kNoRepeat = 1025, kSoundfont = 1017, kCrossFade = 1013;
constexpr int kRadio = 1023, kMinRadio = 1019, kMaxRadio = 1021, kSpeed = 1027;
constexpr int kMinBook = 7015, kMaxBook = 7016, kExit = 4001;

class RadioOptionsWindowTest : public ::testing::Test {
protected:
    RadioOptionsWindowTest() { qtApp(); }
    ~RadioOptionsWindowTest() override { delete window.data(); }

    RadioOptionsWindow& open() {
        window = openRadioOptions(app, nullptr);
        return *window;
    }
    QSpinBox& field(int id) { return *window->control<QSpinBox>(id); }
    QString share(int id) { return window->control<QLabel>(id)->text(); }
    QStringList shares() {
        QStringList out;
        for (int id = 3001; id <= 3006; ++id)
            out << share(id);
        return out;
    }
    void typeInto(int id, const QString& text) {
        QSpinBox& f = field(id);
        f.setFocus();
        f.selectAll();
        QTest::keyClick(&f, Qt::Key_Backspace);
        QTest::keyClicks(&f, text);
    }

    TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 7u};
    QPointer<RadioOptionsWindow> window;
};

TEST_F(RadioOptionsWindowTest, ShowsEverySettingWithItsRangeAndTheDefaultShares) {
    app.settings.FADE_DURATION_MS = 8500;
    open();
    EXPECT_EQ(window->objectName(), "CustomRadioDialogClass");
    EXPECT_EQ(window->windowTitle(), "Radio Options");
    EXPECT_EQ(window->size(), QSize(600, 480));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    struct Case {
        int id;
        int value, min, max;
        QPoint at;
    };
    const Case cases[] = {
        {kMidi, 50, 0, 100, {230, 40}},      {kMp3, 50, 0, 100, {230, 70}},
        {kTracker, 50, 0, 100, {230, 100}},  {kFav, 50, 0, 100, {230, 130}},
        {kMinSong, 45, 0, 600, {230, 160}},  {kMaxSong, 110, 0, 600, {230, 190}},
        {kNoRepeat, 20, 0, 600, {230, 220}}, {kSoundfont, 1, 0, 20, {230, 250}},
        {kCrossFade, 8, 0, 20, {230, 280}},  {kRadio, 20, 0, 100, {520, 40}},
        {kMinRadio, 60, 0, 600, {520, 70}},  {kMaxRadio, 180, 0, 600, {520, 100}},
        {kSpeed, 10, -100, 400, {520, 220}}, {kMinBook, 120, 0, 600, {520, 250}},
        {kMaxBook, 400, 0, 600, {520, 280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(field(c.id).value(), c.value);
        EXPECT_EQ(field(c.id).minimum(), c.min);
        EXPECT_EQ(field(c.id).maximum(), c.max);
        EXPECT_EQ(field(c.id).geometry(), QRect(c.at, QSize(50, 20)));
    }
    // Weights 50, 50, 50, 50 and radio 20: 50 / 220 for each local kind, 20 / 220 for radio.
    EXPECT_EQ(shares(),
              (QStringList{"  22.7%", "  22.7%", "  22.7%", "  22.7%", "   9.1%", " 10%"}));
    EXPECT_EQ(window->control<QLabel>(3005)->geometry(), QRect(400, 40, 60, 20));
    EXPECT_EQ(window->findChildren<QGroupBox*>().size(), 3);
}

TEST_F(RadioOptionsWindowTest, EveryChangeIsStoredAtOnceAndTheSharesFollow) {
    open();
    typeInto(kCrossFade, "12");
    EXPECT_EQ(app.settings.FADE_DURATION_MS, 12000);
    typeInto(kSpeed, "-50");
    EXPECT_FLOAT_EQ(app.settings.playbackSpeedPercent, -50.0f);
    EXPECT_EQ(share(3006), "-50%");
    typeInto(kNoRepeat, "35");
    EXPECT_EQ(app.settings.historyDepth, 35);
    typeInto(kMaxBook, "500");
    EXPECT_EQ(app.settings.bookPlayDurationMax, 500);
    typeInto(kRadio, "0");
    EXPECT_EQ(app.settings.rawRadio, 0);
    EXPECT_EQ(share(3001), "  25.0%");
    EXPECT_EQ(share(3005), "   0.0%");
    for (int id : {kMidi, kMp3, kTracker, kFav})
        typeInto(id, "0");
    EXPECT_EQ(shares().mid(0, 5), (QStringList{"0.0%", "0.0%", "0.0%", "0.0%", "0.0%"}));
    // Typed values stay in their ranges: the fade cannot pass 20 seconds.
    typeInto(kCrossFade, "999");
    EXPECT_LE(field(kCrossFade).value(), 20);
    EXPECT_EQ(app.settings.FADE_DURATION_MS, field(kCrossFade).value() * 1000);
    QTest::keyClick(&field(kMinSong), Qt::Key_Up);
    EXPECT_EQ(app.settings.songPlayDurationMin, 46);
}

TEST_F(RadioOptionsWindowTest, ExitReadsTheFieldsOnceMoreButNotNoRepeatOrTheBookTimes) {
    app.settings.FADE_DURATION_MS = 8500;
    app.settings.playbackSpeedPercent = 12.5f;
    open();
    // Settings changed elsewhere while the window is open.
    app.settings.rawMIDI = 7;
    app.settings.iSongPlayDurationMax = 99;
    app.settings.historyDepth = 3;
    app.settings.bookPlayDurationMin = 11;
    click(*window, kExit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(app.settings.rawMIDI, 50);
    EXPECT_EQ(app.settings.iSongPlayDurationMax, 180);
    EXPECT_EQ(app.settings.historyDepth, 3);
    EXPECT_EQ(app.settings.bookPlayDurationMin, 11);
    // What the fields show but cannot hold is kept: the fade's milliseconds, the speed's half.
    EXPECT_EQ(app.settings.FADE_DURATION_MS, 8500);
    EXPECT_FLOAT_EQ(app.settings.playbackSpeedPercent, 12.5f);
}

} // namespace
} // namespace tr::test

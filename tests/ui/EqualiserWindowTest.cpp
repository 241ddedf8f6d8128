// The equaliser window on Qt's offscreen platform, on a real engine (manual output) playing a
// generated tone.

#include "audio/ui/EqualiserWindow.hpp"
#include "app/App.hpp"
#include "audio/Equaliser.hpp"
#include "audio/Lifecycle.hpp"
#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"
#include "ui/Launchers.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>

namespace tr {
namespace {

void ensureQtApp() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

const std::string& toneFile() {
    static test::TempDir dir;
    static const std::string path = [] {
        auto file = dir.path() / "tone.wav";
        test::encodeSignal(file, "0.3*sin(2*PI*440*t)", 5);
        return file.string();
    }();
    return path;
}

class EqualiserWindow : public ::testing::Test {
protected:
    EqualiserWindow() {
        ensureQtApp();
        app.paths.dataFolder = dir.str();
        app.audio.engineOptions.output = engine::EngineOptions::Output::Manual;
    }
    ~EqualiserWindow() override {
        delete window;
        releaseAudio(app);
    }

    // A playing music item in the first slot, as after the first song.
    Handle startSong() {
        EXPECT_TRUE(startAudio(app));
        Handle h = app.audio.engine->createFileStream(toneFile(), true);
        app.audio.engine->play(h);
        app.audio.musicStream = app.audio.musicStreamNext = h;
        return h;
    }
    void open() { window = openEqualiserWindow(app, nullptr); }
    QComboBox* combo(const char* name) {
        return window->findChild<QComboBox*>(QString::fromUtf8(name));
    }
    QSlider* slider(int k) {
        return window->findChild<QSlider*>(QStringLiteral("slider%1").arg(k));
    }
    std::string label(int k) {
        return window->findChild<QLabel*>(QStringLiteral("label%1").arg(k))->text().toStdString();
    }
    void click(const char* name) {
        window->findChild<QPushButton*>(QString::fromUtf8(name))->click();
    }
    void choose(const char* name, int index) {
        combo(name)->setCurrentIndex(index);
        Q_EMIT combo(name)->activated(index);
    }
    // The filter of gain `k` is live on `channel`.
    bool filterLive(const EqSetting& s, Handle channel, int k) {
        return s.channel == channel && s.effects[size_t(k)] != 0 &&
               app.audio.engine->setFilter(s.effects[size_t(k)], eqFilterParams(k, eqGain(s, k)));
    }
    Json stored(const char* file) { return readJsonFile((dir.path() / file).string()).value; }

    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 7u};
    QWidget* window = nullptr;
};

TEST_F(EqualiserWindow, OpensOnTheStoredGainsAndEqualisesThePlayingSong) {
    dir.write("MusicEQ.json", R"({"bassGain": 2.5, "trebleGain": -1, "currentPreset": -1,
                                  "eqBandGains": {"0": -3, "9": 0.5}})");
    const Handle song = startSong();
    open();
    EXPECT_EQ(window->windowTitle().toStdString(), "Custom User EQ");
    EXPECT_EQ(window->size(), QSize(820, 450));
    EXPECT_EQ(combo("target")->currentText().toStdString(), "Music");
    EXPECT_EQ(combo("presets")->count(), kEqPresetCount);
    EXPECT_EQ(combo("presets")->currentIndex(), -1);
    EXPECT_EQ(slider(0)->value(), 25);
    EXPECT_EQ(slider(2)->value(), -30);
    EXPECT_EQ(slider(11)->value(), 5);
    EXPECT_EQ(label(0), "Bass\n+2.5 dB");
    EXPECT_EQ(label(1), "Treble\n-1.0 dB");
    EXPECT_EQ(label(2), "31 Hz\n-3.0 dB");
    EXPECT_EQ(label(3), "62 Hz\n+0.0 dB");
    EXPECT_EQ(label(11), "16000 Hz\n+0.5 dB");
    for (int k : {0, 1, 2, 11})
        EXPECT_TRUE(filterLive(app.audio.eq.music, song, k)) << k;
    EXPECT_EQ(app.audio.eq.music.effects[3], 0u);

    // A slider is heard at once and leaves the preset list without a selection.
    choose("presets", 8);
    slider(7)->setValue(-45);
    EXPECT_EQ(combo("presets")->currentIndex(), -1);
    EXPECT_EQ(app.audio.eq.music.currentPreset, -1);
    EXPECT_EQ(label(7), "1000 Hz\n-4.5 dB");
    EXPECT_EQ(app.audio.eq.music.eqBandGains[5], -4.5f);
    EXPECT_TRUE(filterLive(app.audio.eq.music, song, 7));
}

TEST_F(EqualiserWindow, PresetResetAndClose) {
    startSong();
    open();
    EXPECT_EQ(combo("presets")->currentIndex(), 0); // nothing stored: "Flat"
    choose("presets", 8);                           // "Bass Boost"
    EXPECT_EQ(combo("presets")->currentText().toStdString(), "Bass Boost");
    EXPECT_EQ(slider(1)->value(), 50);
    EXPECT_EQ(slider(2)->value(), 40);
    EXPECT_EQ(label(1), "Treble\n+5.0 dB");
    EXPECT_EQ(label(2), "31 Hz\n+4.0 dB");
    EXPECT_EQ(label(5), "250 Hz\n+0.0 dB");
    EXPECT_EQ(app.audio.eq.music.currentPreset, 8);

    click("reset");
    EXPECT_EQ(combo("presets")->currentIndex(), 0);
    EXPECT_EQ(label(0), "Bass\n0.0 dB");
    EXPECT_EQ(label(7), "1000 Hz\n0.0 dB");
    EXPECT_EQ(slider(2)->value(), 0);
    for (int k = 0; k < kEqGainCount; ++k)
        EXPECT_EQ(eqGain(app.audio.eq.music, k), 0.0f) << k;

    choose("presets", 8);
    click("close");
    EXPECT_FALSE(window->isVisible());
    window = nullptr; // deletes itself
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Json music = stored("MusicEQ.json");
    EXPECT_EQ(music["currentPreset"], 8);
    EXPECT_EQ(music["trebleGain"], 5.0);
    EXPECT_EQ(music["eqBandGains"]["1"], 3.0);
    EXPECT_TRUE(stored("AudiobookEQ.json").is_object());
}

TEST_F(EqualiserWindow, TargetChangeSavesFirstAndEditsTheAudiobookSetting) {
    dir.write("AudiobookEQ.json", R"({"bassGain": -2, "currentPreset": -1})");
    const Handle song = startSong();
    open();
    choose("presets", 1); // "Rock" on the music
    choose("target", 1);
    EXPECT_TRUE(app.audio.eq.eqAudiobookMode);
    EXPECT_EQ(stored("MusicEQ.json")["currentPreset"], 1);
    EXPECT_EQ(stored("AudiobookEQ.json")["bassGain"], -2.0);
    EXPECT_EQ(slider(0)->value(), -20);
    EXPECT_EQ(label(0), "Bass\n-2.0 dB");
    EXPECT_EQ(combo("presets")->currentIndex(), -1);

    // Audiobook gains never reach the music, and the music keeps its own.
    slider(3)->setValue(60);
    EXPECT_EQ(app.audio.eq.audiobook.eqBandGains[1], 6.0f);
    EXPECT_EQ(app.audio.eq.music.eqBandGains[1], 2.0f);
    EXPECT_EQ(app.audio.eq.audiobook.channel, 0u);
    EXPECT_TRUE(filterLive(app.audio.eq.music, song, 3));
    window->close();
    window = nullptr;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Reopened, it shows the stored gains of the target it was left on.
    open();
    EXPECT_EQ(combo("target")->currentIndex(), 1);
    EXPECT_EQ(slider(3)->value(), 60);
    EXPECT_EQ(combo("presets")->currentIndex(), -1);
}

TEST_F(EqualiserWindow, MenuLauncherOpensOneWindowThatKeepsItsGainsAtExit) {
    auto owner = std::make_unique<QWidget>();
    const LauncherEntry* entry = launcherFor(OptionWindow::Equalizer);
    ASSERT_NE(entry, nullptr);
    entry->launch(app, owner.get());
    entry->launch(app, owner.get());
    QList<QWidget*> open = owner->findChildren<QWidget*>(QStringLiteral("CustomEQDialogClass"));
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open[0]->isVisible());
    EXPECT_EQ(open[0]->windowTitle().toStdString(), entry->title);
    // The player exits with the window open: the moved slider is not lost.
    open[0]->findChild<QSlider*>(QStringLiteral("slider4"))->setValue(-70);
    owner.reset();
    EXPECT_EQ(stored("MusicEQ.json")["eqBandGains"]["2"], -7.0);
}

} // namespace
} // namespace tr

// The game controllers' poll, opening and actions, on the recording pad service and on SDL's
// virtual joysticks behind the real SDL backend.

#include "input/Controllers.hpp"

#include "app/Actions.hpp"
#include "app/App.hpp"
#include "input/Lifecycle.hpp"
#include "input/PadRigs.hpp"
#include "library/LogCapture.hpp"
#include "platform/pads/Pads.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

namespace tr {
namespace {

constexpr int A = 0;
constexpr int Back = 4;
constexpr int Start = 6;
constexpr int LB = 9; // the toggle button in these tests
constexpr int RT = 5; // the right trigger's axis
constexpr int kToggle = 10;
constexpr int kVolumeToggle = 4; // an action whose effect shows in the loudness state
constexpr int kVolumeUp = 11;

struct Player {
    explicit Player(std::unique_ptr<test::PadRig> r) : rig(std::move(r)) {
        app.paths.dataFolder = dir.str();
        app.input.pads = &rig->service();
        app.input.performAction = [this](Action a) { performed.push_back(a); };
    }
    ~Player() { closeControllers(app); }

    void bindToggle(int button) { app.input.bindings[kToggle].gameControllerButton = button; }
    void bind(int action, int button, int trigger = -1) {
        app.input.bindings[size_t(action)].gameControllerButton = button;
        app.input.bindings[size_t(action)].gameControllerTrigger = trigger;
    }
    // One tick of the 30 ms timer; returns how many actions the pads fired.
    int tick() {
        rig->advance(30);
        handleControllerEvents(app);
        pollControllers(app);
        return ui.runPosted();
    }
    // Holds exactly `down` (buttons) and the right trigger at `rt` for `polls` ticks.
    int hold(int polls, const std::set<int>& down, int rt = 0, int device = 0) {
        for (int b : {A, 1, 2, 3, Back, 5, Start, 7, 8, LB, 10})
            rig->setButton(device, b, down.count(b) != 0);
        rig->setTrigger(device, RT, rt);
        int fired = 0;
        for (int i = 0; i < polls; ++i)
            fired += tick();
        return fired;
    }

    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 7u};
    std::unique_ptr<test::PadRig> rig;
    std::vector<Action> performed; // what the pads asked of the player
};

using RigMaker = std::unique_ptr<test::PadRig> (*)();

class Pads : public testing::TestWithParam<RigMaker> {
protected:
    std::unique_ptr<Player> playerWithPad(const std::string& name = "Test Pad") {
        std::unique_ptr<test::PadRig> rig = GetParam()();
        if (!rig)
            return nullptr;
        if (rig->plug({name}) < 0)
            return nullptr;
        auto p = std::make_unique<Player>(std::move(rig));
        openControllers(p->app);
        return p;
    }
};

struct Step {
    int polls;
    std::set<int> down;
    int rt = 0;
};

struct Case {
    const char* name;
    bool latchMode;
    bool toggleBound;
    int action;
    int button;
    int trigger;
    std::vector<Step> steps;
    int fires;
};

// Each poll is 30 ms. The latch: held 500 ms or more opens it for 2000 ms after the release.
const Case kCases[] = {
    {"toggle unbound, hold mode",
     false,
     false,
     kVolumeToggle,
     A,
     -1,
     {{5, {LB}}, {5, {LB, A}}, {2, {A}}},
     0},
    {"toggle unbound, latch mode",
     true,
     false,
     kVolumeToggle,
     A,
     -1,
     {{25, {LB}}, {1, {}}, {3, {A}}, {3, {LB, A}}},
     0},
    {"toggle held, then A held: once",
     false,
     true,
     kVolumeToggle,
     A,
     -1,
     {{2, {LB}}, {10, {LB, A}}, {2, {LB}}},
     1},
    {"toggle and A in the same poll", false, true, kVolumeToggle, A, -1, {{6, {LB, A}}}, 1},
    {"A first, toggle afterwards", false, true, kVolumeToggle, A, -1, {{2, {A}}, {5, {A, LB}}}, 0},
    {"A pressed twice under one toggle",
     false,
     true,
     kVolumeToggle,
     A,
     -1,
     {{1, {LB}}, {2, {LB, A}}, {1, {LB}}, {2, {LB, A}}},
     2},
    {"toggle released: A does nothing",
     false,
     true,
     kVolumeToggle,
     A,
     -1,
     {{3, {LB}}, {1, {}}, {3, {A}}},
     0},
    {"latch: 600 ms hold, two presses in the window fire once",
     true,
     true,
     kVolumeToggle,
     A,
     -1,
     {{20, {LB}}, {1, {}}, {2, {A}}, {2, {}}, {2, {A}}},
     1},
    {"latch: a 300 ms hold opens nothing",
     true,
     true,
     kVolumeToggle,
     A,
     -1,
     {{10, {LB}}, {1, {}}, {2, {A}}},
     0},
    {"latch: a press after 2100 ms is too late",
     true,
     true,
     kVolumeToggle,
     A,
     -1,
     {{20, {LB}}, {70, {}}, {2, {A}}},
     0},
    {"latch mode: a held toggle arms too",
     true,
     true,
     kVolumeToggle,
     A,
     -1,
     {{1, {LB}}, {3, {LB, A}}},
     1},
    {"volume up held 10 polls under the toggle",
     false,
     true,
     kVolumeUp,
     A,
     -1,
     {{1, {LB}}, {10, {LB, A}}},
     5},
    {"volume up: a new press starts counting again",
     false,
     true,
     kVolumeUp,
     A,
     -1,
     {{1, {LB}}, {3, {LB, A}}, {1, {LB}}, {3, {LB, A}}},
     2},
    {"volume up held in the latch window",
     true,
     true,
     kVolumeUp,
     A,
     -1,
     {{20, {LB}}, {1, {}}, {10, {A}}},
     5},
    {"trigger at 16384 is up",
     false,
     true,
     kVolumeToggle,
     -1,
     RT,
     {{1, {LB}}, {4, {LB}, 16384}},
     0},
    {"trigger at 16385 is down",
     false,
     true,
     kVolumeToggle,
     -1,
     RT,
     {{1, {LB}}, {4, {LB}, 16385}, {1, {LB}}, {2, {LB}, 32767}},
     2},
    {"button and trigger of one action are one press",
     false,
     true,
     kVolumeToggle,
     A,
     RT,
     {{1, {LB}}, {2, {LB, A}}, {3, {LB, A}, 30000}, {3, {LB}, 30000}, {1, {LB}}},
     1},
};

TEST_P(Pads, CaseTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto p = playerWithPad();
        if (!p)
            GTEST_SKIP() << "no virtual joystick";
        p->app.settings.toggleLatchMode = c.latchMode;
        if (c.toggleBound)
            p->bindToggle(LB);
        p->bind(c.action, c.button, c.trigger);
        int fired = 0;
        for (const Step& s : c.steps)
            fired += p->hold(s.polls, s.down, s.rt);
        EXPECT_EQ(fired, c.fires);
    }
}

TEST_P(Pads, ToggleAndAFiresTheActionOnce) {
    auto p = playerWithPad();
    if (!p)
        GTEST_SKIP() << "no virtual joystick";
    p->app.settings.toggleLatchMode = false;
    p->bindToggle(LB);
    p->bind(kVolumeToggle, A);
    p->hold(1, {LB});
    p->hold(8, {LB, A});
    EXPECT_EQ(p->performed, (std::vector<Action>{Action::ToggleVolumeMode}));
}

TEST_P(Pads, VolumeRepeatStepsTheLevelTheUserHears) {
    auto p = playerWithPad();
    if (!p)
        GTEST_SKIP() << "no virtual joystick";
    p->app.settings.toggleLatchMode = false;
    p->bindToggle(LB);
    p->bind(kVolumeUp, A);
    p->app.audio.loudness.volumeToggleMode = 2;   // High
    p->app.audio.loudness.realTimeVolume = false; // the level itself, not a loudness target
    p->app.settings.highVolume = 0.5f;
    p->hold(1, {LB});
    EXPECT_EQ(p->hold(10, {LB, A}), 5);
    EXPECT_NEAR(p->app.settings.highVolume, 0.55f, 1e-4);
    EXPECT_NEAR(p->app.settings.volumeLevel, 0.55f, 1e-4);
}

TEST_P(Pads, StartAndBackFlipTheAudiobookControlOnceWhileABookPlays) {
    auto p = playerWithPad();
    if (!p)
        GTEST_SKIP() << "no virtual joystick";
    p->bindToggle(LB);
    p->hold(3, {Start, Back});
    EXPECT_FALSE(p->app.display.view.audioBookControlActive) << "no book plays";
    p->hold(1, {});
    p->app.audiobooks.library.audioBookPlaying = true;
    p->hold(20, {Start, Back});
    EXPECT_TRUE(p->app.display.view.audioBookControlActive);
    p->hold(1, {Start});
    p->hold(1, {Start, Back});
    EXPECT_FALSE(p->app.display.view.audioBookControlActive);
    // While both stay down nothing else of the pad counts.
    p->app.settings.toggleLatchMode = false;
    p->bind(kVolumeToggle, A);
    EXPECT_EQ(p->hold(3, {Start, Back, LB, A}), 0);
    EXPECT_TRUE(p->performed.empty());
}

TEST_P(Pads, APadPluggedInMidRunIsOpenedAndHeard) {
    auto p = playerWithPad("First Pad");
    if (!p)
        GTEST_SKIP() << "no virtual joystick";
    p->tick(); // the start's own plug events find their slots open
    test::LogCapture log;
    const int second = p->rig->plug({"Second Pad"});
    ASSERT_EQ(second, 1);
    p->tick();
    EXPECT_TRUE(log.has(false, "Controller 1 connected."));
    EXPECT_TRUE(log.has(false, "Controller 0 is connected: First Pad"));
    EXPECT_TRUE(log.has(false, "Controller 1 is connected: Second Pad"));
    EXPECT_EQ(connectedControllerNames(p->app),
              (std::vector<std::string>{"First Pad", "Second Pad"}));
    EXPECT_EQ(p->app.input.controllers.controllerCount, 2);

    p->app.settings.toggleLatchMode = false;
    p->bindToggle(LB);
    p->bind(kVolumeToggle, A);
    p->hold(1, {LB}, 0, 1);
    EXPECT_EQ(p->hold(3, {LB, A}, 0, 1), 1);
    EXPECT_EQ(p->app.input.controllers.activeController, 1);

    log.lines.clear();
    p->rig->unplug(0);
    p->tick();
    EXPECT_TRUE(log.hasPrefix(false, "Controller ") &&
                log.lines.front().text.find("disconnected.") != std::string::npos);
    EXPECT_EQ(connectedControllerNames(p->app), (std::vector<std::string>{"Second Pad"}));
}

TEST_P(Pads, RumbleGoesToThePadThatWasPressed) {
    auto p = playerWithPad("First Pad");
    if (!p)
        GTEST_SKIP() << "no virtual joystick";
    ASSERT_EQ(p->rig->plug({"Second Pad"}), 1);
    p->tick();
    p->app.settings.toggleLatchMode = false;
    p->bindToggle(LB);
    p->bind(kVolumeToggle, A);
    p->hold(1, {LB}, 0, 1);
    p->hold(2, {LB, A}, 0, 1);
    const std::vector<test::PadRig::Rumble> r = p->rig->rumbles();
    ASSERT_FALSE(r.empty());
    for (const test::PadRig::Rumble& one : r) {
        EXPECT_EQ(one.device, 1);
        EXPECT_EQ(one.low, 0xFFFF);
        EXPECT_EQ(one.high, 0xFFFF);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Pads,
                         testing::Values(&test::makeRecordingRig, &test::makeSdlRig),
                         [](const testing::TestParamInfo<RigMaker>& param) {
                             return param.index == 0 ? std::string("Recording")
                                                     : std::string("SdlVirtual");
                         });

// The recording service alone: rumble lengths, diagnostics, the subsystem's start and stop.
struct Recorded {
    Recorded() {
        app.paths.dataFolder = dir.str();
        app.input.pads = &pads;
        app.settings.toggleLatchMode = false;
        app.input.bindings[kToggle].gameControllerButton = LB;
        app.input.bindings[kVolumeToggle].gameControllerButton = A;
        app.input.performAction = [this](Action a) { performed.push_back(a); };
    }
    int tick() {
        pads.clock += 30;
        handleControllerEvents(app);
        pollControllers(app);
        return ui.runPosted();
    }
    void set(int button, bool down, int device = 0) {
        pads.device(device).buttons[size_t(button)] = down;
    }

    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 7u};
    RecordingPads pads;
    std::vector<Action> performed;
};

TEST(RecordedPads, RumbleLengthsAndSwitches) {
    struct Row {
        const char* name;
        bool latchMode;
        bool useRumble;
        int rumbleTime;
        bool useRumbleToggle;
        int rumbleTimeToggle;
        std::vector<uint32_t> lengths; // in order
    };
    const Row rows[] = {
        // The toggle's rumble, the press rumble, then the action's first-use rumble.
        {"hold mode", false, true, 500, true, 100, {100, 500, 500}},
        {"no toggle rumble", false, true, 500, false, 100, {500, 500}},
        {"no button rumble", false, false, 500, true, 100, {100}},
        {"a time of 0 is no rumble", false, true, 0, true, 0, {}},
        // Latch mode: the toggle rumbles once the long press is reached, not when it goes down.
        {"latch mode", true, true, 250, true, 80, {80, 250, 250}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recorded r;
        r.pads.plug({});
        openControllers(r.app);
        MusicSettings& s = r.app.settings;
        s.toggleLatchMode = row.latchMode;
        s.useRumble = row.useRumble;
        s.rumbleTime = row.rumbleTime;
        s.useRumbleToggle = row.useRumbleToggle;
        s.rumbleTimeToggle = row.rumbleTimeToggle;
        r.set(LB, true);
        for (int i = 0; i < 20; ++i)
            r.tick();
        r.set(A, true);
        EXPECT_EQ(r.tick(), 1);
        r.tick();
        std::vector<uint32_t> lengths;
        for (const RecordingPads::Rumble& one : r.pads.rumbles)
            lengths.push_back(one.ms);
        EXPECT_EQ(lengths, row.lengths);
    }
}

TEST(RecordedPads, TheFirstUseRumbleIsGivenOncePerAction) {
    Recorded r;
    r.pads.plug({});
    openControllers(r.app);
    for (int round = 0; round < 3; ++round) {
        r.set(LB, true);
        r.set(A, true);
        r.tick();
        r.set(LB, false);
        r.set(A, false);
        r.tick();
    }
    // Three toggle rumbles and three press rumbles, one first-use rumble.
    EXPECT_EQ(r.pads.rumbles.size(), 7u);
}

TEST(RecordedPads, AFailedRumbleSaysSoAndTheActionRuns) {
    Recorded r;
    RecordingPads::Pad pad;
    pad.rumbles = false;
    r.pads.plug(pad);
    openControllers(r.app);
    test::LogCapture log;
    r.set(LB, true);
    r.set(A, true);
    EXPECT_EQ(r.tick(), 1);
    EXPECT_EQ(r.performed, (std::vector<Action>{Action::ToggleVolumeMode}));
    EXPECT_TRUE(log.has(true, "Warning: Unable to initiate rumble on game controller 0! SDL "
                              "Error: rumble is not supported"));
}

TEST(RecordedPads, AnExitFiredInThePollClosesThePadsOnlyAfterIt) {
    Recorded r;
    r.pads.plug({});
    r.pads.plug({});
    openControllers(r.app);
    r.app.input.bindings[kVolumeToggle].gameControllerButton = -1;
    r.app.input.bindings[9].gameControllerButton = A; // quit, on the first pad
    r.app.input.bindings[3].gameControllerButton = 1; // stop or start the music, on the second
    r.app.input.performAction = [&r](Action a) {
        r.performed.push_back(a);
        if (a == Action::ExitFromHotkey)
            closeControllers(r.app); // as the exit's shutdown does
    };
    r.set(LB, true, 0);
    r.set(A, true, 0);
    r.set(LB, true, 1);
    r.set(1, true, 1);
    EXPECT_EQ(r.tick(), 2);
    EXPECT_EQ(r.performed, (std::vector<Action>{Action::ExitFromHotkey, Action::ToggleAudio}));
    EXPECT_EQ(r.pads.stops, 1);
    // Toggle and press rumbles of both pads in the poll, the exit's first-use rumble on the
    // first pad; the second action's found its pad closed and gave none.
    std::vector<int> slots;
    for (const RecordingPads::Rumble& one : r.pads.rumbles)
        slots.push_back(one.slot);
    EXPECT_EQ(slots, (std::vector<int>{0, 0, 1, 1, 0}));
}

TEST(RecordedPads, OpeningSaysWhatItFound) {
    Recorded r;
    RecordingPads::Pad joystick;
    joystick.gameController = false;
    RecordingPads::Pad busy;
    busy.opens = false;
    RecordingPads::Pad named;
    named.name = "Named Pad";
    r.pads.plug(joystick);
    r.pads.plug(busy);
    r.pads.plug(named);
    test::LogCapture log;
    openControllers(r.app);
    EXPECT_EQ(log.lines, (std::vector<test::LogLine>{
                             {true, "Warning: Unable to open game controller 1! SDL Error: the "
                                    "device is busy"},
                             {false, "Controller 2 is connected: Named Pad"},
                         }));
    EXPECT_EQ(r.app.input.controllers.controllerCount, 3);
    EXPECT_EQ(connectedControllerNames(r.app), (std::vector<std::string>{"Named Pad"}));
}

TEST(RecordedPads, ASubsystemThatCannotStartIsReportedAndSkipped) {
    Recorded r;
    r.pads.startFails = true;
    test::LogCapture log;
    startControllers(r.app);
    openControllers(r.app);
    EXPECT_EQ(log.lines, (std::vector<test::LogLine>{
                             {false, "SDL could not initialize! SDL Error: no game controller "
                                     "subsystem"},
                             {false, "SDL could not initialize game controller subsystem! SDL "
                                     "Error: no game controller subsystem"},
                         }));
    r.tick();
    closeControllers(r.app);
    EXPECT_EQ(r.pads.stops, 0);
}

TEST(RecordedPads, ClosingTwiceStopsOnceAndReopeningStartsAfresh) {
    Recorded r;
    r.pads.plug({});
    openControllers(r.app);
    r.set(LB, true);
    r.tick();
    EXPECT_TRUE(r.app.input.controllers.slots[0].poll.toggleHeld);
    closeControllers(r.app);
    closeControllers(r.app);
    EXPECT_EQ(r.pads.starts, 1);
    EXPECT_EQ(r.pads.stops, 1);
    EXPECT_FALSE(r.app.input.controllers.slots[0].open);
    EXPECT_FALSE(r.app.input.controllers.slots[0].poll.toggleHeld);
    EXPECT_TRUE(connectedControllerNames(r.app).empty());
    r.tick(); // polls nothing while closed
    openControllers(r.app);
    EXPECT_EQ(r.pads.starts, 2);
    EXPECT_TRUE(r.app.input.controllers.slots[0].open);
}

TEST(RecordedPads, PlugEventsReopenOnlyForFreeSlots) {
    Recorded r;
    r.pads.plug({});
    openControllers(r.app);
    test::LogCapture log;
    r.tick(); // the start's Added event for device 0: its slot is open
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(r.pads.starts, 1);
    r.pads.plug({});
    r.tick();
    EXPECT_TRUE(log.has(false, "Controller 1 connected."));
    EXPECT_EQ(r.pads.starts, 2);
    log.lines.clear();
    r.pads.unplug(0);
    r.tick();
    EXPECT_EQ(log.lines.front(), (test::LogLine{false, "Controller 0 disconnected."}));
    EXPECT_EQ(r.app.input.controllers.controllerCount, 1);
}

TEST(RecordedPads, NoPadServiceMeansNoControllers) {
    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 7u};
    openControllers(app);
    handleControllerEvents(app);
    pollControllers(app);
    closeControllers(app);
    EXPECT_TRUE(connectedControllerNames(app).empty());
}

TEST(RecordedPads, EachPadActionAsksForItsPlayerAction) {
    const std::vector<std::pair<int, Action>> rows = {
        {0, Action::PanelNextSong},
        {1, Action::PanelPreviousSong},
        {2, Action::PanelPlayPause},
        {3, Action::ToggleAudio},
        {4, Action::ToggleVolumeMode},
        {5, Action::NextSoundfont},
        {6, Action::PreviousSoundfont},
        {7, Action::FavoriteUp},
        {8, Action::FavoriteDown},
        {9, Action::ExitFromHotkey},
        {13, Action::Home},
        {14, Action::NextStation},
        {15, Action::PreviousStation},
    };
    for (const auto& [number, expected] : rows) {
        SCOPED_TRACE(number);
        Recorded r;
        performControllerAction(r.app, number);
        EXPECT_EQ(r.performed, (std::vector<Action>{expected}));
    }
    for (int number : {10, 11, 12, 16, 19, 20, 29, 30, -1}) {
        SCOPED_TRACE(number);
        Recorded r;
        performControllerAction(r.app, number);
        EXPECT_TRUE(r.performed.empty());
    }
    Recorded r;
    performControllerAction(r.app, 2);
    EXPECT_NE(r.app.display.fullRepaintRequested, 0);
}

class NoWindow final : public WindowControl {
public:
    void invalidate(PixelRect) override {}
    void invalidateAll() override {}
    void startTimer(int, int) override {}
    void stopTimer(int) override {}
    bool isBorderless() const override { return false; }
    void toggleBorderless() override {}
    void quit() override {}
    void openWindow(OptionWindow) override {}
};

TEST(RecordedPads, AMessageBoxOfAnActionWaitsForThePollToEnd) {
    Recorded r;
    NoWindow window;
    r.app.input.performAction = [&](Action a) {
        ActionContext ctx{r.app, window};
        perform(ctx, a);
    };
    r.pads.plug({});
    openControllers(r.app);
    r.app.input.bindings[5].gameControllerButton = 1; // next soundfont on B; there is none
    r.set(LB, true);
    r.set(1, true);
    r.pads.clock += 30;
    pollControllers(r.app);
    EXPECT_TRUE(r.ui.messages().empty());
    r.ui.runPosted();
    ASSERT_EQ(r.ui.messages().size(), 1u);
    EXPECT_EQ(r.ui.messages()[0].text, "No soundfont files found.");
}

TEST(RecordedPads, VolumeActionsStepTheBookWhileItHasTheControls) {
    Recorded r;
    r.app.display.view.audioBookControlActive = true;
    r.app.audiobooks.player.bookVolume = 0.995f;
    performControllerAction(r.app, 11);
    EXPECT_FLOAT_EQ(r.app.audiobooks.player.bookVolume, 1.0f);
    r.app.display.view.audioBookControlActive = false;
    r.app.audio.loudness.volumeToggleMode = 1; // Low
    r.app.audio.loudness.realTimeVolume = false;
    r.app.settings.lowVolume = 0.005f;
    performControllerAction(r.app, 12);
    EXPECT_FLOAT_EQ(r.app.settings.lowVolume, 0.0f);
    EXPECT_FLOAT_EQ(r.app.settings.volumeLevel, 0.0f);
}

TEST(RecordedPads, FavouriteStepsOnAPlayingInternetStation) {
    Recorded r;
    r.app.radio.internetStations.resize(2);
    r.app.stations.player.currentKind = ItemKind::InternetStation;
    r.app.stations.player.internetStationIndex = 1;
    InternetStation& station = r.app.radio.internetStations[1];
    performControllerAction(r.app, 7);
    performControllerAction(r.app, 7);
    EXPECT_EQ(station.favorite, 1);
    EXPECT_EQ(station.favoriteCount, 2);
    performControllerAction(r.app, 8);
    performControllerAction(r.app, 8);
    performControllerAction(r.app, 8);
    EXPECT_EQ(station.favorite, 0);
    EXPECT_EQ(station.favoriteCount, 0);
}

TEST(RecordedPads, PadTypeFromTheDeviceThenTheName) {
    struct Row {
        PadKind kind;
        const char* name;
        PadType type;
    };
    const Row rows[] = {
        {PadKind::PlayStation, "Wireless Controller", PadType::PlayStation},
        {PadKind::Xbox, "Controller", PadType::Xbox},
        {PadKind::Other, "Xbox-like Switch Pad", PadType::Generic},
        {PadKind::Unknown, "Xbox 360 Controller", PadType::Xbox},
        {PadKind::Unknown, "Sony DualSense", PadType::PlayStation},
        {PadKind::Unknown, "DualShock 4", PadType::PlayStation},
        {PadKind::Unknown, "Some Pad", PadType::Generic},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recorded r;
        RecordingPads::Pad pad;
        pad.kind = row.kind;
        pad.name = row.name;
        r.pads.plug(pad);
        openControllers(r.app);
        EXPECT_EQ(controllerPadType(r.app, 0), row.type);
    }
    Recorded none;
    EXPECT_EQ(controllerPadType(none.app, 0), PadType::Generic);
}

// SDL itself: the subsystem this code did not start survives closing twice; the hint that lets
// pads be heard behind a game's window; PlayStation pads by their type.
TEST(SdlPads, ClosingTwiceLeavesOtherUsersOfSdlAlone) {
    auto rig = test::makeSdlRig();
    if (!rig)
        GTEST_SKIP() << "no virtual joystick";
    ASSERT_EQ(rig->plug({"Pad"}), 0);
    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 7u};
    app.input.pads = &rig->service();
    openControllers(app);
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    closeControllers(app);
    closeControllers(app);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    EXPECT_NE(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    EXPECT_EQ(SDL_NumJoysticks(), 1) << "the virtual pad went with the joystick subsystem";
    openControllers(app);
    EXPECT_EQ(connectedControllerNames(app), (std::vector<std::string>{"Pad"}));
    closeControllers(app);
}

TEST(SdlPads, PlayStationPadsByTheirType) {
    auto rig = test::makeSdlRig();
    if (!rig)
        GTEST_SKIP() << "no virtual joystick";
    ASSERT_EQ(rig->plug({"Wireless Controller", 0x054C, 0x09CC}), 0); // a DualShock 4
    ASSERT_EQ(rig->plug({"Virtual DualSense"}), 1);                   // no ids: by name
    ASSERT_EQ(rig->plug({"Virtual Pad"}), 2);
    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 7u};
    app.input.pads = &rig->service();
    openControllers(app);
    EXPECT_EQ(controllerPadType(app, 0), PadType::PlayStation);
    EXPECT_EQ(controllerPadType(app, 1), PadType::PlayStation);
    EXPECT_EQ(controllerPadType(app, 2), PadType::Generic);
    EXPECT_EQ(rig->service().buttonName(0), "a");
    closeControllers(app);
}

} // namespace
} // namespace tr

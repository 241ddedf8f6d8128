#include "ui/Commands.hpp"
#include "app/App.hpp"
#include "platform/keys/Keys.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"
#include "ui/RecordingWindow.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tr {
namespace {

struct Fixture {
    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 3u};
    test::RecordingWindow window;
    RecordingKeys keys;
    WindowContext ctx{app, window, keys};

    Fixture() { app.paths.dataFolder = dir.str(); }
};

TEST(Menu, CaptionsAndIdentifiers) {
    EXPECT_EQ(menuPopups(),
              (std::vector<std::string>{"&File", "&Playback", "&Settings", "&Song Info",
                                        "&Tarrowmere", "&About", "&Update"}));
    struct Row {
        std::string popup;
        int id;
        std::string caption;
    };
    const std::vector<Row> expected = {
        {"&File", 16, "Select Local Folders"},
        {"&File", 22, "Select Internet URL"},
        {"&File", 40, "Update Audiobook Library"},
        {"&File", 3, "Exit"},
        {"&Playback", 4, "Play/Pause"},
        {"&Playback", 5, "Start"},
        {"&Playback", 6, "Stop"},
        {"&Playback", 7, "Next Song"},
        {"&Playback", 8, "Previous Song"},
        {"&Playback", 13, "Next Sound Font"},
        {"&Playback", 14, "Previous Sound Font"},
        {"&Playback", 20, "Next Play List"},
        {"&Playback", 21, "Previous Play List"},
        {"&Playback", 41, "Audiobook Sleep Timer: 15 Minutes"},
        {"&Playback", 42, "Audiobook Sleep Timer: 30 Minutes"},
        {"&Playback", 43, "Audiobook Sleep Timer: 60 Minutes"},
        {"&Playback", 44, "Audiobook Sleep Timer: End Of Chapter"},
        {"&Playback", 45, "Audiobook Sleep Timer: Off"},
        {"&Settings", 9, "Radio"},
        {"&Settings", 10, "Favorites"},
        {"&Settings", 11, "Hotkeys \\ Game Controllers"},
        {"&Settings", 15, "Display"},
        {"&Settings", 26, "Equalizer "},
        {"&Settings", 27, "Custom Radio Station"},
        {"&Song Info", 12, "View"},
        {"&Tarrowmere", 23, "Play Tarrowmere "},
        {"&Tarrowmere", 18, "Merge Favorites"},
        {"&Tarrowmere", 25, "Sync Music Library"},
        {"&About", 19, "About Tarrowmere Radio"},
        {"&Update", 24, "Check For Updates"},
    };
    const auto& items = menuItems();
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].popup, expected[i].popup) << i;
        EXPECT_EQ(items[i].id, expected[i].id) << i;
        EXPECT_EQ(items[i].caption, expected[i].caption) << i;
    }
}

TEST(Menu, WindowCommandsOpenTheirWindowAndSeventeenDoesNothing) {
    Fixture f;
    const std::pair<int, OptionWindow> cases[] = {
        {16, OptionWindow::LibraryFolders},  {22, OptionWindow::InternetFolder},
        {9, OptionWindow::RadioOptions},     {10, OptionWindow::FavoriteOptions},
        {11, OptionWindow::HotkeyOptions},   {15, OptionWindow::VisualOptions},
        {26, OptionWindow::Equalizer},       {27, OptionWindow::CustomStationEditor},
        {12, OptionWindow::SongInformation}, {19, OptionWindow::About},
        {24, OptionWindow::Update},
    };
    for (const auto& [id, window] : cases) {
        f.window.opened.clear();
        menuCommand(f.ctx, id);
        ASSERT_EQ(f.window.opened.size(), 1u) << id;
        EXPECT_EQ(f.window.opened[0], window) << id;
    }
    f.window.opened.clear();
    menuCommand(f.ctx, 17);
    EXPECT_TRUE(f.window.opened.empty());
    EXPECT_EQ(f.window.quits, 0);
    EXPECT_FALSE(f.app.stateSaved);
}

TEST(Hotkeys, VolumeStepsAreCappedAndLatched) {
    Fixture f;
    // Without real-time volume the level is applied as it is (no loudness gain in between).
    f.app.audio.loudness.realTimeVolume = false;
    float& level = f.app.settings.volumeLevel;
    level = 0.98f;
    EXPECT_EQ(f.window.running.count(kTimerLatches), 0u); // nothing to release yet
    hotkeyCommand(f.ctx, 11);
    EXPECT_FLOAT_EQ(level, 1.0f);
    EXPECT_EQ(f.window.running.at(kTimerLatches), 100); // the latch starts timer 2
    level = 0.5f;
    hotkeyCommand(f.ctx, 11); // latched: held keys repeat, the volume does not
    EXPECT_FLOAT_EQ(level, 0.5f);

    // Timer 2 keeps the latch while Ctrl and "+" are held, and releases it after.
    f.keys.press(vk::Control);
    f.keys.press(vk::OemPlus);
    timerTick(f.ctx, kTimerLatches);
    EXPECT_TRUE(f.app.display.events.volumeUpLatch);
    hotkeyCommand(f.ctx, 11);
    EXPECT_FLOAT_EQ(level, 0.5f);
    f.keys.release(vk::OemPlus);
    timerTick(f.ctx, kTimerLatches);
    EXPECT_FALSE(f.app.display.events.volumeUpLatch);
    EXPECT_EQ(f.window.running.count(kTimerLatches), 0u); // no latch left: timer 2 stops
    hotkeyCommand(f.ctx, 11);
    EXPECT_FLOAT_EQ(level, 0.55f);

    level = 0.03f;
    hotkeyCommand(f.ctx, 12);
    EXPECT_FLOAT_EQ(level, 0.0f);
    EXPECT_TRUE(f.app.display.events.volumeDownLatch);
    f.keys.releaseAll();
    timerTick(f.ctx, kTimerLatches);
    EXPECT_FALSE(f.app.display.events.volumeDownLatch);
    EXPECT_EQ(f.window.running.count(kTimerLatches), 0u);

    // Both latches set: timer 2 runs until the second one is released too.
    f.keys.press(vk::Control);
    f.keys.press(vk::OemMinus);
    hotkeyCommand(f.ctx, 11);
    hotkeyCommand(f.ctx, 12);
    timerTick(f.ctx, kTimerLatches);
    EXPECT_FALSE(f.app.display.events.volumeUpLatch);
    EXPECT_TRUE(f.app.display.events.volumeDownLatch);
    EXPECT_EQ(f.window.running.count(kTimerLatches), 1u);
    f.keys.releaseAll();
    timerTick(f.ctx, kTimerLatches);
    EXPECT_EQ(f.window.running.count(kTimerLatches), 0u);
}

TEST(Hotkeys, ExitSavesOnceAndStopsTheTimers) {
    Fixture f;
    f.app.settingsOwnFile = true; // read at start-up
    startTimers(f.window);
    hotkeyCommand(f.ctx, 9);
    EXPECT_TRUE(f.app.stateSaved);
    EXPECT_EQ(f.window.quits, 1);
    EXPECT_EQ(f.window.running.count(kTimerFrame), 0u);
    EXPECT_EQ(f.window.running.count(kTimerInput), 0u);
    EXPECT_EQ(f.window.running.count(kTimerSlow), 1u); // the hotkey stops timers 1 to 3
    const std::string settings = f.dir.str() + "/MusicSettings.json";
    ASSERT_TRUE(std::filesystem::exists(settings));
    std::filesystem::remove(settings);
    exitFromWindow(f.ctx); // a later close box saves nothing more
    EXPECT_FALSE(std::filesystem::exists(settings));
}

TEST(Hotkeys, UnknownIdentifiersDoNothing) {
    Fixture f;
    for (int id : {10, 16, 100, -1}) {
        hotkeyCommand(f.ctx, id);
        EXPECT_EQ(f.window.quits, 0);
        EXPECT_FALSE(f.app.stateSaved);
    }
}

TEST(SystemKeys, AltAloneRestoresOnlyTheBorderlessWindowAltBAlwaysToggles) {
    Fixture f;
    systemKeyDown(f.ctx, vk::Menu, true);
    EXPECT_EQ(f.window.toggles, 0); // framed: nothing
    systemKeyDown(f.ctx, vk::B, true);
    EXPECT_TRUE(f.window.borderless);
    systemKeyDown(f.ctx, vk::Menu, true);
    EXPECT_FALSE(f.window.borderless);
    systemKeyDown(f.ctx, vk::B, false); // B without Alt is no system key
    systemKeyDown(f.ctx, 'C', true);
    EXPECT_EQ(f.window.toggles, 2);
}

TEST(IdleBorderless, FrameGoesAfterIdleAndComesBackOnMovement) {
    Fixture f;
    f.app.settings.borderlessAuto = 1;
    idleMouseMove(f.ctx, 10, 10);
    EXPECT_EQ(f.window.running.at(kTimerIdle), 10000);
    idleMouseMove(f.ctx, 10, 10); // same position: nothing
    timerTick(f.ctx, kTimerIdle);
    EXPECT_TRUE(f.window.borderless);
    EXPECT_EQ(f.window.running.count(kTimerIdle), 0u);

    idleMouseMove(f.ctx, 11, 10); // movement restores the frame ...
    EXPECT_FALSE(f.window.borderless);
    timerTick(f.ctx, kTimerIdle); // ... and the next expiry only clears the suppression
    EXPECT_FALSE(f.window.borderless);
    idleMouseMove(f.ctx, 12, 10);
    timerTick(f.ctx, kTimerIdle);
    EXPECT_TRUE(f.window.borderless);
}

TEST(IdleBorderless, OtherSettingValuesDoNothing) {
    for (int value : {0, 2}) {
        Fixture f;
        f.app.settings.borderlessAuto = value;
        idleMouseMove(f.ctx, 5, 5);
        EXPECT_TRUE(f.window.running.empty()) << value;
        EXPECT_EQ(f.window.toggles, 0);
    }
}

TEST(Timers, FrameTickInvalidatesStripsAndServesRequests) {
    Fixture f;
    f.app.window.scaleX = 2.0f;
    f.app.window.scaleY = 1.0f;
    f.app.audio.loudness.realTimeVolume = false;
    // The volume bar was not drawn yet: its rectangle is empty.
    auto drawn = [&] {
        std::vector<PixelRect> r;
        for (const PixelRect& x : f.window.invalidated)
            if (!x.empty())
                r.push_back(x);
        return r;
    };
    timerTick(f.ctx, kTimerFrame);
    f.window.invalidated = drawn();
    ASSERT_EQ(f.window.invalidated.size(), 2u);
    EXPECT_EQ(f.window.invalidated[0], (PixelRect{10, 2, 980, 10}));   // progress strip
    EXPECT_EQ(f.window.invalidated[1], (PixelRect{40, 70, 1000, 70})); // text area
    EXPECT_EQ(f.window.fullRepaints, 0);

    f.window.invalidated.clear();
    f.app.display.displayRefreshRequested = true;
    f.app.display.fullRepaintRequested = 1;
    timerTick(f.ctx, kTimerFrame);
    f.window.invalidated = drawn();
    ASSERT_EQ(f.window.invalidated.size(), 3u);
    EXPECT_EQ(f.window.invalidated[2], (PixelRect{2, 10, 980, 155}));
    EXPECT_EQ(f.window.fullRepaints, 1);
    EXPECT_FALSE(f.app.display.displayRefreshRequested);
    EXPECT_EQ(f.app.display.fullRepaintRequested, 0);
}

TEST(Timers, InputTimerPollsEvery30MsOnlyWhileItHasWork) {
    Fixture f;
    startTimers(f.window);
    EXPECT_EQ(f.window.running.at(kTimerInput), 30);
    timerTick(f.ctx, kTimerInput);
    EXPECT_EQ(f.window.running.at(kTimerInput), 30);
    // Nothing to poll: from timer 1's tick on it only watches for new controllers, in step.
    timerTick(f.ctx, kTimerFrame);
    EXPECT_EQ(f.window.running.at(kTimerInput), 250);

    // Each kind of work brings the 30 ms back, and the idle period returns after it.
    const std::vector<std::pair<const char*, std::function<void(App&, bool)>>> work = {
        {"station search", [](App& a, bool on) { a.display.view.stationSearchOpen = on; }},
        {"song search", [](App& a, bool on) { a.stations.player.sequencer.playSearchResult = on; }},
        {"open controller",
         [](App& a, bool on) {
             a.input.controllers.controllerCount = on ? 1 : 0;
             a.input.controllers.slots[0].open = on;
         }},
    };
    for (const auto& [name, set] : work) {
        set(f.app, true);
        hotkeyCommand(f.ctx, 16); // any input is followed at once
        EXPECT_EQ(f.window.running.at(kTimerInput), 30) << name;
        set(f.app, false);
        timerTick(f.ctx, kTimerFrame);
        EXPECT_EQ(f.window.running.at(kTimerInput), 250) << name;
    }

    f.app.display.view.stationSearchOpen = true;
    hotkeyCommand(f.ctx, 9); // the exit stops timer 3 for good
    timerTick(f.ctx, kTimerFrame);
    EXPECT_EQ(f.window.running.count(kTimerInput), 0u);
}

TEST(Timers, TooltipExpiryHidesTheTooltipAndThePopup) {
    Fixture f;
    ViewState& v = f.app.display.view;
    v.tooltipPending = v.tooltipExpiryArmed = v.volumePopupShown = true;
    f.window.running[kTimerExpiry] = 5000;
    timerTick(f.ctx, kTimerExpiry);
    EXPECT_FALSE(v.tooltipPending || v.tooltipExpiryArmed || v.volumePopupShown);
    EXPECT_EQ(f.window.running.count(kTimerExpiry), 0u);
    EXPECT_TRUE(f.app.display.displayRefreshRequested);
}

TEST(HomeAction, UnwindsOneStepAtATime) {
    Fixture f;
    ViewState& v = f.app.display.view;
    PlayerState& p = f.app.stations.player;
    p.stationMode = kModeStationList;

    v.searchChooserOpen = true;
    v.pageIndex = 2;
    homeAction(f.app);
    EXPECT_FALSE(v.searchChooserOpen);
    EXPECT_EQ(v.pageIndex, 2);
    EXPECT_TRUE(f.app.display.displayRefreshRequested);

    homeAction(f.app); // a station list page goes back to now playing
    EXPECT_EQ(v.pageIndex, -1);
    homeAction(f.app); // now playing in the station list: the first list page
    EXPECT_EQ(v.pageIndex, 0);

    v.pageIndex = -1;
    v.radioSettingsView = 1;
    p.stationMode = kModeMusicFolder;
    homeAction(f.app); // the mix screen or another mode: back to station list entry 0
    EXPECT_EQ(p.stationMode, kModeStationList);
    EXPECT_TRUE(p.customStationActive);
    EXPECT_EQ(p.stationListIndex, 0);
    EXPECT_EQ(v.radioSettingsView, 0);
    EXPECT_EQ(v.pageIndex, -1);

    v.stationSearchOpen = true;
    p.searchResultsMode = true;
    homeAction(f.app); // closing the station search while a result plays keeps it tuned
    EXPECT_FALSE(v.stationSearchOpen);
    EXPECT_EQ(p.stationMode, kModeInternet);
    EXPECT_TRUE(p.pickIsStation);
}

} // namespace
} // namespace tr

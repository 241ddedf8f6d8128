#include "ui/Commands.hpp"

#include "app/App.hpp"
#include "app/Checkpoint.hpp"
#include "app/Startup.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loudness.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "audio/Soundfonts.hpp"
#include "audio/StationHooks.hpp"
#include "audiobooks/Browser.hpp"
#include "audiobooks/Playback.hpp"
#include "audiobooks/Scanner.hpp"
#include "companion/CommandFile.hpp"
#include "companion/Launch.hpp"
#include "companion/Lifecycle.hpp"
#include "companion/Sync.hpp"
#include "input/ControllerState.hpp"
#include "input/Controllers.hpp"
#include "input/Lifecycle.hpp"
#include "input/SearchKeys.hpp"
#include "library/Folders.hpp"
#include "library/Library.hpp"
#include "library/TypeAhead.hpp"
#include "platform/keys/Keys.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/StreamTags.hpp"
#include "stations/FavoriteCommands.hpp"
#include "stations/NowPlaying.hpp"
#include "stations/StationList.hpp"

#include <algorithm>

namespace tr {
namespace {

// A rectangle given by two design corners, each coordinate scaled and truncated.
PixelRect designSpan(const App& app, float x1, float y1, float x2, float y2) {
    Scale s{app.window.scaleX, app.window.scaleY};
    const int l = s.px(x1), t = s.py(y1);
    return PixelRect{l, t, s.px(x2) - l, s.py(y2) - t};
}

void frameTick(WindowContext& ctx) {
    App& app = ctx.app;
    noteFrameTick(app);
    // Whatever changed the input's work since; an idle timer 3 is restarted here, so that it
    // ticks in step with this timer, in the same wake-up.
    followInputWork(ctx, true);
    ctx.window.invalidate(designSpan(app, 5, 2, 5 + 490, 2 + 10));
    if (app.audio.loudness.realTimeVolume)
        loudnessStep(app);
    sleepTimerTick(app);
    if (app.display.view.volumePopupShown)
        ctx.window.invalidate(app.display.slots.volumeBar);
    ctx.window.invalidate(designSpan(app, 20, 70, 520, 140));
    DisplayState& d = app.display;
    if (d.displayRefreshRequested) {
        ctx.window.invalidate(designSpan(app, 1, 10, 491, 165));
        ctx.window.invalidate(d.slots.volumeBar);
        d.displayRefreshRequested = false;
    }
    if (d.fullRepaintRequested != 0) {
        ctx.window.invalidateAll();
        d.fullRepaintRequested = 0;
    }
}

void latchTick(WindowContext& ctx) {
    WindowEvents& e = ctx.app.display.events;
    // A clear latch stays clear whatever is held: read the keys (a round trip to the X server)
    // only while there is a latch to release.
    if (e.volumeUpLatch || e.volumeDownLatch) {
        const bool ctrl = ctx.keys.isKeyDown(vk::Control);
        if (!(ctrl && ctx.keys.isKeyDown(vk::OemPlus)))
            e.volumeUpLatch = false;
        if (!(ctrl && ctx.keys.isKeyDown(vk::OemMinus)))
            e.volumeDownLatch = false;
    }
    if (!e.volumeUpLatch && !e.volumeDownLatch)
        ctx.window.stopTimer(kTimerLatches); // the next latch starts it again
}

bool companionPolled(const App& app) {
    return app.companionLinkEnabled && !libraryChanging(app) &&
           app.library.counts.playableSongCount > 0 && !app.paths.tarrowmerePath.empty();
}

bool searchTyped(const App& app) {
    return app.stations.player.sequencer.playSearchResult || app.display.view.stationSearchOpen;
}

// Whether timer 3 has work for every 30 ms tick: an open controller to poll, the companion's
// command file or a search's typing. Without any, all it does is notice controllers being
// plugged in, and a tick every 250 ms does that.
bool inputBusy(const App& app) {
    const ControllerState& c = app.input.controllers;
    for (int k = 0; k < c.controllerCount && k < kControllerSlots; ++k)
        if (c.slots[size_t(k)].open)
            return true;
    return companionPolled(app) || searchTyped(app);
}

void inputTick(WindowContext& ctx) {
    App& app = ctx.app;
    if (companionPolled(app))
        runCommandChannel(app);
    handleControllerEvents(app);
    pollControllers(app);
    if (searchTyped(app))
        pollSearchKeys(app, ctx.keys);
    followInputWork(ctx);
}

void slowTick(WindowContext& ctx) {
    App& app = ctx.app;
    if (audioBookPlaying(app))
        recordBookPosition(app);
    if (internetStationPlaying(app)) {
        // Reads the stream's tags, asks for a redraw and keeps the window's copy of the name.
        engine::AudioEngine* engine = audioEngine(app);
        refreshStationTags(app,
                           engine ? engineStreamTags(*engine, playingHandle(app)) : StreamTags{});
    }
}

void idleExpiry(WindowContext& ctx) {
    WindowEvents& e = ctx.app.display.events;
    ctx.window.stopTimer(kTimerIdle);
    e.idleTimerRunning = false;
    if (!e.autoBorderlessActive && !e.autoBorderlessSuppressed) {
        ctx.window.toggleBorderless();
        e.autoBorderlessActive = true;
    }
    e.autoBorderlessSuppressed = false;
}

void tooltipExpiry(WindowContext& ctx) {
    ViewState& v = ctx.app.display.view;
    ctx.window.stopTimer(kTimerExpiry);
    v.tooltipPending = false;
    v.tooltipExpiryArmed = false;
    v.volumePopupShown = false;
    ctx.app.display.displayRefreshRequested = true;
}

} // namespace

const std::vector<std::string>& menuPopups() {
    static const std::vector<std::string> popups = {
        "&File", "&Playback", "&Settings", "&Song Info", "&Tarrowmere", "&About", "&Update"};
    return popups;
}

const std::vector<MenuItem>& menuItems() {
    static const std::vector<MenuItem> items = {
        {"&File", 16, "Select Local Folders", Action::OpenLibraryFolders},
        {"&File", 22, "Select Internet URL", Action::OpenInternetFolder},
        {"&File", 40, "Update Audiobook Library", Action::UpdateAudioBooks},
        {"&File", 3, "Exit", Action::ExitFromMenu},
        {"&Playback", 4, "Play/Pause", Action::TogglePause},
        {"&Playback", 5, "Start", Action::RestartAudio},
        {"&Playback", 6, "Stop", Action::StopAudio},
        {"&Playback", 7, "Next Song", Action::NextSong},
        {"&Playback", 8, "Previous Song", Action::PreviousSong},
        {"&Playback", 13, "Next Sound Font", Action::NextSoundfont},
        {"&Playback", 14, "Previous Sound Font", Action::PreviousSoundfont},
        {"&Playback", 20, "Next Play List", Action::NextStation},
        {"&Playback", 21, "Previous Play List", Action::PreviousStation},
        {"&Playback", 41, "Audiobook Sleep Timer: 15 Minutes", Action::SleepTimer15},
        {"&Playback", 42, "Audiobook Sleep Timer: 30 Minutes", Action::SleepTimer30},
        {"&Playback", 43, "Audiobook Sleep Timer: 60 Minutes", Action::SleepTimer60},
        {"&Playback", 44, "Audiobook Sleep Timer: End Of Chapter", Action::SleepAtChapterEnd},
        {"&Playback", 45, "Audiobook Sleep Timer: Off", Action::SleepTimerOff},
        {"&Settings", 9, "Radio", Action::OpenRadioOptions},
        {"&Settings", 10, "Favorites", Action::OpenFavoriteOptions},
        {"&Settings", 11, "Hotkeys \\ Game Controllers", Action::OpenHotkeyOptions},
        {"&Settings", 15, "Display", Action::OpenVisualOptions},
        {"&Settings", 26, "Equalizer ", Action::OpenEqualizer},
        {"&Settings", 27, "Custom Radio Station", Action::OpenCustomStationEditor},
        {"&Song Info", 12, "View", Action::OpenSongInformation},
        {"&Tarrowmere", 23, "Play Tarrowmere ", Action::LaunchCompanion},
        {"&Tarrowmere", 18, "Merge Favorites", Action::MergeCompanionFavorites},
        {"&Tarrowmere", 25, "Sync Music Library", Action::SyncCompanion},
        {"&About", 19, "About Tarrowmere Radio", Action::OpenAbout},
        {"&Update", 24, "Check For Updates", Action::OpenUpdate},
    };
    return items;
}

Action menuAction(int id) {
    for (const MenuItem& item : menuItems())
        if (item.id == id)
            return item.action;
    return Action::None; // id 17 has no item; neither has anything else
}

void menuCommand(WindowContext& ctx, int id) {
    ActionContext actions = ctx.actions();
    perform(actions, menuAction(id));
    followInputWork(ctx);
}

void hotkeyCommand(WindowContext& ctx, int id) {
    ActionContext actions = ctx.actions();
    perform(actions, hotkeyAction(id));
    followInputWork(ctx);
}

void followInputWork(WindowContext& ctx, bool fromFrameTick) {
    App& app = ctx.app;
    if (app.stateSaved)
        return; // the exits stopped the timers for good
    const bool busy = inputBusy(app);
    if (!busy && !fromFrameTick)
        return;
    const int want = busy ? kInputBusyMs : kInputIdleMs;
    int& now = app.display.events.inputTimerMs;
    if (now == want)
        return;
    now = want;
    ctx.window.startTimer(kTimerInput, want);
}

void timerTick(WindowContext& ctx, int id) {
    switch (id) {
    case kTimerFrame:
        frameTick(ctx);
        checkpointTick(ctx.app);
        break;
    case kTimerLatches:
        latchTick(ctx);
        break;
    case kTimerInput:
        inputTick(ctx);
        break;
    case kTimerSlow:
        slowTick(ctx);
        break;
    case kTimerIdle:
        idleExpiry(ctx);
        break;
    case kTimerExpiry:
        tooltipExpiry(ctx);
        break;
    default:
        break;
    }
}

void systemKeyDown(WindowContext& ctx, int key, bool altDown) {
    if (key == vk::Menu) {
        if (ctx.window.isBorderless())
            ctx.window.toggleBorderless();
    } else if (key == vk::B && altDown) {
        ctx.window.toggleBorderless();
    }
}

void idleMouseMove(WindowContext& ctx, int screenX, int screenY) {
    App& app = ctx.app;
    if (app.settings.borderlessAuto != 1)
        return;
    WindowEvents& e = app.display.events;
    if (screenX == e.lastCursorX && screenY == e.lastCursorY)
        return;
    e.lastCursorX = screenX;
    e.lastCursorY = screenY;
    if (e.idleTimerRunning)
        ctx.window.stopTimer(kTimerIdle);
    ctx.window.startTimer(kTimerIdle, 10000);
    e.idleTimerRunning = true;
    if (e.autoBorderlessActive) {
        ctx.window.toggleBorderless();
        e.autoBorderlessActive = false;
        e.autoBorderlessSuppressed = true;
    }
}

void exitFromWindow(WindowContext& ctx) {
    tr::exitFromWindow(ctx.app, ctx.window);
}

void startTimers(WindowControl& window) {
    window.startTimer(kTimerFrame, 250);
    // Timer 2 (100 ms) starts with the first volume latch and stops when none is left.
    window.startTimer(kTimerInput, kInputBusyMs);
    window.startTimer(kTimerSlow, 5000);
}

} // namespace tr

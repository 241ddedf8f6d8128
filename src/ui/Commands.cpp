#include "ui/Commands.hpp"

#include "app/App.hpp"
#include "app/Checkpoint.hpp"
#include "app/Startup.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loudness.hpp"
#include "audio/Slots.hpp"
#include "audio/Soundfonts.hpp"
#include "audiobooks/Browser.hpp"
#include "audiobooks/Playback.hpp"
#include "audiobooks/Scanner.hpp"
#include "companion/CommandFile.hpp"
#include "companion/Launch.hpp"
#include "companion/Lifecycle.hpp"
#include "companion/Sync.hpp"
#include "input/Lifecycle.hpp"
#include "library/FavoriteCommands.hpp"
#include "library/Folders.hpp"
#include "library/Library.hpp"
#include "library/TypeAhead.hpp"
#include "platform/keys/Keys.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/StreamTags.hpp"
#include "stations/NowPlaying.hpp"
#include "stations/Sequencer.hpp"
#include "stations/StationList.hpp"
#include "ui/PendingOperations.hpp"

#include <algorithm>

namespace tr {
namespace {

// A rectangle given by two design corners, each coordinate scaled and truncated.
PixelRect designSpan(const App& app, float x1, float y1, float x2, float y2) {
    Scale s{app.window.scaleX, app.window.scaleY};
    const int l = s.px(x1), t = s.py(y1);
    return PixelRect{l, t, s.px(x2) - l, s.py(y2) - t};
}

void volumeStep(App& app, bool up) {
    WindowEvents& e = app.display.events;
    bool& latch = up ? e.volumeUpLatch : e.volumeDownLatch;
    if (latch)
        return;
    latch = true;
    float& level = app.settings.volumeLevel;
    level = up ? std::min(level + 0.05f, 1.0f) : std::max(level - 0.05f, 0.0f);
    applyVolumeLevel(app);
}

void frameTick(WindowContext& ctx) {
    App& app = ctx.app;
    noteFrameTick(app);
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
    if (!e.volumeUpLatch && !e.volumeDownLatch)
        return;
    const bool ctrl = ctx.keys.isKeyDown(vk::Control);
    if (!(ctrl && ctx.keys.isKeyDown(vk::OemPlus)))
        e.volumeUpLatch = false;
    if (!(ctrl && ctx.keys.isKeyDown(vk::OemMinus)))
        e.volumeDownLatch = false;
}

void inputTick(WindowContext& ctx) {
    App& app = ctx.app;
    if (app.companionLinkEnabled && !libraryChanging(app) &&
        app.library.counts.playableSongCount > 0 && !app.paths.tarrowmerePath.empty())
        runCommandChannel(app);
    pollControllers(app);
    if (app.stations.player.sequencer.playSearchResult || app.display.view.stationSearchOpen)
        pollSearchKeys(app, ctx.keys);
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

void stopTimers(WindowControl& w, int last) {
    for (int id = 1; id <= last; ++id)
        w.stopTimer(id);
}

} // namespace

const std::vector<std::string>& menuPopups() {
    static const std::vector<std::string> popups = {
        "&File", "&Playback", "&Settings", "&Song Info", "&Tarrowmere", "&About", "&Update"};
    return popups;
}

const std::vector<MenuItem>& menuItems() {
    static const std::vector<MenuItem> items = {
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
    return items;
}

void menuCommand(WindowContext& ctx, int id) {
    App& app = ctx.app;
    switch (id) {
    case 16:
        ctx.window.openWindow(OptionWindow::LibraryFolders);
        break;
    case 22:
        ctx.window.openWindow(OptionWindow::InternetFolder);
        break;
    case 3:
        exitFromMenu(ctx);
        break;
    case 40:
        // Until the library folders window has its buttons: the registered folders, keeping
        // every book's listening state.
        if (app.settings.audioBookDirectoryPaths.empty())
            app.ui.messageBox("No Directories",
                              "No audiobook directories have been added. Please add directories "
                              "before updating.",
                              MessageIcon::Information);
        else
            updateAudioBookLibrary(app);
        break;
    case 41:
    case 42:
    case 43:
        setSleepTimer(app, id == 41 ? 15 : id == 42 ? 30 : 60);
        break;
    case 44:
        setSleepAtChapterEnd(app);
        break;
    case 45:
        setSleepTimer(app, 0);
        break;
    case 4:
        togglePause(app);
        break;
    case 5:
        releaseAudio(app);
        initAudio(app);
        startPlayback(app);
        break;
    case 6:
        stopAllStreams(app);
        releaseAudio(app);
        break;
    case 7:
        changeSong(app);
        break;
    case 8:
        previousSong(app);
        break;
    case 13:
        nextSoundfont(app);
        break;
    case 14:
        previousSoundfont(app);
        break;
    case 20:
        nextStation(app);
        break;
    case 21:
        previousStation(app);
        break;
    case 9:
        ctx.window.openWindow(OptionWindow::RadioOptions);
        break;
    case 10:
        ctx.window.openWindow(OptionWindow::FavoriteOptions);
        break;
    case 11:
        ctx.window.openWindow(OptionWindow::HotkeyOptions);
        break;
    case 15:
        ctx.window.openWindow(OptionWindow::VisualOptions);
        break;
    case 26:
        ctx.window.openWindow(OptionWindow::Equalizer);
        break;
    case 27:
        ctx.window.openWindow(OptionWindow::CustomStationEditor);
        break;
    case 12:
        ctx.window.openWindow(OptionWindow::SongInformation);
        break;
    case 23:
        launchCompanionGame(app); // writes the sync files first
        break;
    case 18:
        mergeCompanionFavorites(app);
        break;
    case 25:
        syncCompanionFiles(app);
        break;
    case 19:
        ctx.window.openWindow(OptionWindow::About);
        break;
    case 24:
        ctx.window.openWindow(OptionWindow::Update);
        break;
    default:
        break; // 17 and anything else: nothing
    }
}

void hotkeyCommand(WindowContext& ctx, int id) {
    App& app = ctx.app;
    switch (id) {
    case 0:
        changeSong(app);
        break;
    case 1:
        previousSong(app);
        break;
    case 2:
        togglePause(app);
        break;
    case 3:
        toggleAudio(app);
        break;
    case 4:
        startPlayback(app);
        break;
    case 5:
        nextSoundfont(app);
        break;
    case 6:
        previousSoundfont(app);
        break;
    case 7:
        favoriteCountUp(app);
        break;
    case 8:
        favoriteCountDown(app);
        break;
    case 9:
        exitFromHotkey(ctx);
        break;
    case 11:
        volumeStep(app, true);
        break;
    case 12:
        volumeStep(app, false);
        break;
    case 13:
        homeAction(app);
        break;
    case 14:
        nextStation(app);
        break;
    case 15:
        previousStation(app);
        break;
    case 99:
        companionLaunchHotkey(app);
        break;
    case 199:
        closeControllers(app);
        openControllers(app);
        break;
    default:
        break;
    }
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

void homeAction(App& app) {
    ViewState& v = app.display.view;
    PlayerState& p = app.stations.player;
    if (v.searchChooserOpen) {
        v.searchChooserOpen = false;
    } else if (audioBookMode(app)) {
        setAudioBookMode(app, false);
    } else if (v.stationSearchOpen) {
        v.stationSearchOpen = false;
        closeStationSearch(app);
        v.pageIndex = -1;
        if (p.searchResultsMode) {
            p.stationMode = kModeInternet;
            p.pickIsStation = true;
        }
    } else if (p.searchResultsMode) {
        p.searchResultsMode = false;
        p.stationMode = kModeStationList;
        changeSong(app);
    } else if (p.sequencer.playSearchResult) {
        p.sequencer.playSearchResult = false;
        closeSongSearch(app);
        v.pageIndex = -1;
    } else if (v.pageIndex >= 0) {
        v.pageIndex = -1;
    } else if (v.radioSettingsView != 0 || p.stationMode != kModeStationList) {
        p.stationMode = kModeStationList;
        p.customStationActive = true;
        p.stationListIndex = 0;
        applyStation(app, 0);
        v.pageIndex = -1;
    } else {
        v.pageIndex = 0;
    }
    v.radioSettingsView = 0;
    app.display.displayRefreshRequested = true;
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

void exitFromMenu(WindowContext& ctx) {
    stopTimers(ctx.window, 3);
    saveAllState(ctx.app);
    ctx.window.quit();
}

void exitFromHotkey(WindowContext& ctx) {
    saveAllState(ctx.app);
    stopTimers(ctx.window, 3);
    ctx.window.quit();
}

void exitFromWindow(WindowContext& ctx) {
    saveAllState(ctx.app);
    stopTimers(ctx.window, 4);
    ctx.window.quit();
}

void startTimers(WindowControl& window) {
    window.startTimer(kTimerFrame, 250);
    window.startTimer(kTimerLatches, 100);
    window.startTimer(kTimerInput, 30);
    window.startTimer(kTimerSlow, 5000);
}

} // namespace tr

#include "app/Actions.hpp"

#include "app/App.hpp"
#include "app/Startup.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loudness.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "audio/Soundfonts.hpp"
#include "audiobooks/Browser.hpp"
#include "audiobooks/Playback.hpp"
#include "audiobooks/Scanner.hpp"
#include "companion/Launch.hpp"
#include "companion/Lifecycle.hpp"
#include "companion/Sync.hpp"
#include "display/Controls.hpp"
#include "input/Lifecycle.hpp"
#include "library/TypeAhead.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/FavoriteCommands.hpp"
#include "stations/StationList.hpp"
#include "stations/Tuning.hpp"

#include <algorithm>
#include <array>

namespace tr {
namespace {

// The hotkey ids 0 to 15 in order; 10 is the controller toggle.
constexpr std::array<Action, 16> kHotkeyActions = {
    Action::NextSong,          Action::PreviousSong, Action::TogglePause,
    Action::ToggleAudio,       Action::NewSongNow,   Action::NextSoundfont,
    Action::PreviousSoundfont, Action::FavoriteUp,   Action::FavoriteDown,
    Action::ExitFromHotkey,    Action::None,         Action::VolumeStepUp,
    Action::VolumeStepDown,    Action::Home,         Action::NextStation,
    Action::PreviousStation,
};

void volumeStep(App& app, WindowControl& window, bool up) {
    WindowEvents& e = app.display.events;
    bool& latch = up ? e.volumeUpLatch : e.volumeDownLatch;
    if (latch)
        return;
    // Timer 2 has work only while a latch is set: it runs from the first latch until both are
    // released (it stops itself then), so an idle player does not wake ten times a second.
    if (!e.volumeUpLatch && !e.volumeDownLatch && !app.stateSaved)
        window.startTimer(kTimerLatches, 100);
    latch = true;
    float& level = app.settings.volumeLevel;
    level = up ? std::min(level + 0.05f, 1.0f) : std::max(level - 0.05f, 0.0f);
    applyVolumeLevel(app);
}

void updateAudioBooks(App& app) {
    // Until the library folders window has its buttons: the registered folders, keeping every
    // book's listening state.
    if (app.settings.audioBookDirectoryPaths.empty())
        app.ui.messageBox("No Directories",
                          "No audiobook directories have been added. Please add directories "
                          "before updating.",
                          MessageIcon::Information);
    else
        updateAudioBookLibrary(app);
}

void stopTimers(WindowControl& w, int last) {
    for (int id = 1; id <= last; ++id)
        w.stopTimer(id);
}

} // namespace

Action hotkeyAction(int id) {
    if (id >= 0 && id < static_cast<int>(kHotkeyActions.size()))
        return kHotkeyActions[static_cast<size_t>(id)];
    if (id == 99)
        return Action::LaunchCompanionByHotkey;
    if (id == 199)
        return Action::ReopenControllers;
    return Action::None;
}

void perform(ActionContext& ctx, Action action) {
    App& app = ctx.app;
    WindowControl& w = ctx.window;
    switch (action) {
    case Action::None:
        break;
    case Action::NextSong:
        changeSong(app);
        break;
    case Action::PreviousSong:
        previousSong(app);
        break;
    case Action::TogglePause:
        togglePause(app);
        break;
    case Action::ToggleAudio:
        toggleAudio(app);
        break;
    case Action::NewSongNow:
        startPlayback(app);
        break;
    case Action::RestartAudio:
        releaseAudio(app);
        initAudio(app);
        startPlayback(app);
        break;
    case Action::StopAudio:
        stopAllStreams(app);
        releaseAudio(app);
        break;
    case Action::NextSoundfont:
        nextSoundfont(app);
        break;
    case Action::PreviousSoundfont:
        previousSoundfont(app);
        break;
    case Action::NextStation:
        nextStation(app);
        break;
    case Action::PreviousStation:
        previousStation(app);
        break;
    case Action::FavoriteUp:
        favoriteCountUp(app);
        break;
    case Action::FavoriteDown:
        favoriteCountDown(app);
        break;
    case Action::VolumeStepUp:
    case Action::VolumeStepDown:
        volumeStep(app, ctx.window, action == Action::VolumeStepUp);
        break;
    case Action::Home:
        homeAction(app);
        break;
    case Action::UpdateAudioBooks:
        updateAudioBooks(app);
        break;
    case Action::SleepTimer15:
        setSleepTimer(app, 15);
        break;
    case Action::SleepTimer30:
        setSleepTimer(app, 30);
        break;
    case Action::SleepTimer60:
        setSleepTimer(app, 60);
        break;
    case Action::SleepAtChapterEnd:
        setSleepAtChapterEnd(app);
        break;
    case Action::SleepTimerOff:
        setSleepTimer(app, 0);
        break;
    case Action::LaunchCompanion:
        launchCompanionGame(app); // writes the sync files first
        break;
    case Action::LaunchCompanionByHotkey:
        companionLaunchHotkey(app);
        break;
    case Action::MergeCompanionFavorites:
        mergeCompanionFavorites(app);
        break;
    case Action::SyncCompanion:
        syncCompanionFiles(app);
        break;
    case Action::ReopenControllers:
        closeControllers(app);
        openControllers(app);
        break;
    case Action::OpenLibraryFolders:
        w.openWindow(OptionWindow::LibraryFolders);
        break;
    case Action::OpenInternetFolder:
        w.openWindow(OptionWindow::InternetFolder);
        break;
    case Action::OpenRadioOptions:
        w.openWindow(OptionWindow::RadioOptions);
        break;
    case Action::OpenFavoriteOptions:
        w.openWindow(OptionWindow::FavoriteOptions);
        break;
    case Action::OpenHotkeyOptions:
        w.openWindow(OptionWindow::HotkeyOptions);
        break;
    case Action::OpenVisualOptions:
        w.openWindow(OptionWindow::VisualOptions);
        break;
    case Action::OpenEqualizer:
        w.openWindow(OptionWindow::Equalizer);
        break;
    case Action::OpenCustomStationEditor:
        w.openWindow(OptionWindow::CustomStationEditor);
        break;
    case Action::OpenSongInformation:
        w.openWindow(OptionWindow::SongInformation);
        break;
    case Action::OpenAbout:
        w.openWindow(OptionWindow::About);
        break;
    case Action::OpenUpdate:
        w.openWindow(OptionWindow::Update);
        break;
    case Action::ExitFromMenu:
        exitFromMenu(app, w);
        break;
    case Action::ExitFromHotkey:
        exitFromHotkey(app, w);
        break;
    case Action::PowerOff:
        exitFromWindow(app, w);
        break;
    default:
        // The panel's own actions.
        if (ctx.controls)
            performPanelAction(app, *ctx.controls, action);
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
        // The result playing is tuned to again, whatever moved the mode since.
        if (p.searchResultsMode)
            tune(app, Tuning::directoryResult(p.internetStationIndex));
    } else if (p.searchResultsMode) {
        leaveSearchResults(app);
    } else if (p.sequencer.playSearchResult) {
        // Closing the song search view: the station tuned beneath it plays on.
        p.sequencer.playSearchResult = false;
        closeSongSearch(app);
        v.pageIndex = -1;
    } else if (v.pageIndex >= 0) {
        v.pageIndex = -1;
    } else if (v.radioSettingsView != 0 || p.stationMode != kModeStationList) {
        // Back to the first station; the item playing plays on until its end.
        Tuning first = Tuning::stationListEntry(0);
        first.songChangeFollows = false;
        tune(app, first);
        v.pageIndex = -1;
    } else {
        v.pageIndex = 0;
    }
    v.radioSettingsView = 0;
    app.display.displayRefreshRequested = true;
}

void exitFromMenu(App& app, WindowControl& window) {
    stopTimers(window, 3);
    saveAllState(app);
    window.quit();
}

void exitFromHotkey(App& app, WindowControl& window) {
    saveAllState(app);
    stopTimers(window, 3);
    window.quit();
}

void exitFromWindow(App& app, WindowControl& window) {
    saveAllState(app);
    stopTimers(window, 4);
    window.quit();
}

} // namespace tr

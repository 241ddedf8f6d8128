#include "display/Controls.hpp"

#include "app/App.hpp"
#include "audio/Loudness.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "audio/Soundfonts.hpp"
#include "display/Colors.hpp"
#include "engine/Engine.hpp"
#include "input/Lifecycle.hpp"
#include "input/SearchKeys.hpp"
#include "library/FavoriteSteps.hpp"
#include "library/Search.hpp"
#include "library/TypeAhead.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/AddStation.hpp"
#include "stations/NowPlaying.hpp"
#include "stations/StationList.hpp"
#include "stations/Tuning.hpp"

#include <algorithm>
#include <array>

namespace tr {
namespace {

constexpr int kMidnightScheme = 2;

// Each fixed control's tooltip and the actions of its left and right clicks, in slot order.
struct SlotEntry {
    PanelSlot slot; // the row's own slot, so that the order can be checked
    const char* tooltip;
    Action left;
    Action right;
};

constexpr std::array<SlotEntry, ControlSlots::kFixed> kSlots = {{
    {PanelSlot::PlayPause, "Play/Pause", Action::PanelPlayPause, Action::None},
    {PanelSlot::NextSong, "Next Song", Action::PanelNextSong, Action::None},
    {PanelSlot::PreviousSong, "Previous Song", Action::PanelPreviousSong, Action::None},
    {PanelSlot::Shuffle, "Toggle Shuffle Mode", Action::ToggleShuffle, Action::None},
    {PanelSlot::PreviousStation, "Previous Radio Station", Action::PanelPreviousStation,
     Action::None},
    {PanelSlot::NextStation, "Next Radio Station", Action::PanelNextStation, Action::None},
    {PanelSlot::RadioRotation,
     "Right Click To Turn Local Station Into Fake Internet Station (Must Be In Individual "
     "Station)",
     Action::ToggleRadioRotation, Action::None},
    {PanelSlot::VolumeToggle, "Volume Toggle (High/Low) / Right Click To Turn Off Real Time Volume",
     Action::ToggleVolumeMode, Action::ToggleRealTimeVolume},
    {PanelSlot::PreviousPage, "Previous Page", Action::PageBack, Action::None},
    {PanelSlot::Home, "Home / View Radio Stations", Action::Home, Action::None},
    {PanelSlot::NextPage, "Next Page", Action::PageForward, Action::None},
    {PanelSlot::RadioSettings, "Radio Settings", Action::ToggleMixScreen, Action::None},
    {PanelSlot::PowerOff, "Power Off", Action::PowerOff, Action::None},
    {PanelSlot::Colors, "Change Display Colors / Right Click For Dark Mode", Action::RandomColors,
     Action::DarkMode},
    {PanelSlot::Search, "Search Songs / Internet Radio", Action::ToggleSearchChooser, Action::None},
    {PanelSlot::AudioBookMode, "Toggle Audiobook Mode", Action::ToggleAudioBookBrowser,
     Action::PlayLastBook},
    {PanelSlot::AudioBookVolume, "Switch to Audiobook Volume Mode", Action::AudioBookVolumeMode,
     Action::None},
    {PanelSlot::InProgressBooks, "View In-Progress Books", Action::InProgressBooks, Action::None},
    {PanelSlot::AllBooks, "View All Books", Action::AllBooks, Action::None},
    {PanelSlot::CloseBrowser, "Button", Action::CloseBrowser, Action::None},
    {PanelSlot::BrowserUp, "Button", Action::BrowserUp, Action::None},
    {PanelSlot::VolumeDown, "Decrease Volume", Action::PanelVolumeDown, Action::None},
    {PanelSlot::VolumeUp, "Increase Volume", Action::PanelVolumeUp, Action::None},
    {PanelSlot::SlowerBook, "Button", Action::SlowerBook, Action::None},
    {PanelSlot::FasterBook, "Button", Action::FasterBook, Action::None},
    {PanelSlot::Help, "Toggle Help", Action::ToggleHelp, Action::None},
    // Slot 26 skips forward and slot 28 back: each tooltip names what its control does.
    {PanelSlot::SkipBookForward, "Skip Audiobook Forward 30 Seconds", Action::SkipBookForward,
     Action::None},
    {PanelSlot::BookPause, "Play Or Pause Audio Book", Action::ToggleBookPause, Action::None},
    {PanelSlot::SkipBookBack, "Skip Audiobook Back 30 Seconds", Action::SkipBookBack, Action::None},
}};

constexpr bool slotsInOrder() {
    for (size_t i = 0; i < kSlots.size(); ++i)
        if (static_cast<size_t>(kSlots[i].slot) != i)
            return false;
    return true;
}
static_assert(slotsInOrder(), "one row per slot, in slot order");

// The shared action set by number (the game controllers use the same numbers).
constexpr std::array<Action, 12> kSharedActions = {
    Action::PanelPlayPause,
    Action::PanelNextSong,
    Action::PanelPreviousSong,
    Action::ToggleShuffle,
    Action::PanelPreviousStation,
    Action::PanelNextStation,
    Action::ToggleRadioRotation,
    Action::ToggleVolumeMode,
    Action::PageBack,
    Action::Home,
    Action::PageForward,
    Action::ToggleMixScreen,
};

Playlist* currentPlaylist(App& app) {
    return playlistAt(app.library.playlists, app.stations.player.currentPlaylistIndex);
}

bool browserOpen(const ControlHost& host) {
    return host.books.browserOpen && host.books.browserOpen();
}

template <typename F, typename... Args> void call(const F& f, Args... args) {
    if (f)
        f(args...);
}

void refresh(App& app) {
    app.display.displayRefreshRequested = true;
}

Scale scaleOf(const App& app) {
    return Scale{app.window.scaleX, app.window.scaleY};
}

PixelRect progressStripRect(const App& app) {
    return scaleOf(app).rect(3, 2, 490, 5);
}

int firstHit(const PixelRect* rects, size_t n, int x, int y) {
    for (size_t i = 0; i < n; ++i)
        if (rects[i].contains(x, y))
            return static_cast<int>(i);
    return -1;
}

template <size_t N> int firstHit(const std::array<PixelRect, N>& rects, int x, int y) {
    return firstHit(rects.data(), N, x, y);
}

// The breadcrumb item under the mouse; the first item of the no-music-folder hint is no item.
int breadcrumbHit(const App& app, int x, int y) {
    const DisplayState& d = app.display;
    for (size_t i = 0; i < d.breadcrumbItems.size(); ++i) {
        if (i == 0 && d.noMusicFolderBreadcrumb)
            continue;
        if (d.breadcrumbItems[i].rect.contains(x, y))
            return static_cast<int>(i);
    }
    return -1;
}

bool songSearchOpen(const App& app) {
    return app.stations.player.sequencer.playSearchResult;
}

size_t songResultCount(const App& app) {
    const SongSearchState& s = app.stations.search;
    std::lock_guard lock(s.resultsMutex);
    return s.results.size();
}

size_t stationResultCount(const App& app) {
    std::lock_guard lock(app.radio.resultsLock);
    return app.radio.directoryResults.size();
}

// The list cell's item: results page p (p = -1 the first page) cell c.
int resultIndex(const App& app, int cell) {
    return app.display.view.pageIndex * 10 + cell + 10;
}

void clickListCell(App& app, ControlHost& host, int cell) {
    const ViewState& v = app.display.view;
    if (browserOpen(host)) {
        call(host.books.cellClicked, cell);
        host.invalidateAll();
        return;
    }
    if (v.searchChooserOpen)
        return;
    if (v.stationSearchOpen) {
        const int i = resultIndex(app, cell);
        if (i < 0 || i >= static_cast<int>(stationResultCount(app)))
            return;
        tune(app, Tuning::directoryResult(i));
        changeSong(app);
        return;
    }
    if (songSearchOpen(app)) {
        const int i = resultIndex(app, cell);
        if (i < 0 || i >= static_cast<int>(songResultCount(app)))
            return;
        tune(app, Tuning::songSearchResult(i));
        changeSong(app);
        return;
    }
    if (v.radioSettingsView != 0 || v.pageIndex < 0)
        return;
    const int i = v.pageIndex * 10 + cell;
    const int custom = static_cast<int>(app.stations.stationList.size());
    const int internet = static_cast<int>(app.radio.internetStations.size());
    const int playlists = static_cast<int>(app.library.playlists.size());
    if (i >= custom + internet + playlists)
        return;
    if (i < custom)
        tune(app, Tuning::stationListEntry(i));
    else if (i < custom + internet)
        tune(app, Tuning::internetStation(i - custom));
    else
        tune(app, Tuning::musicFolder(i - custom - internet, 0));
    changeSong(app);
}

// The first breadcrumb item carries " >" after its text; a search takes the text alone.
std::string breadcrumbSearchText(std::string text) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, " >") == 0)
        text.resize(text.size() - 2);
    if (!text.empty() && text.front() == '>')
        text.erase(0, 1);
    return text;
}

void clickBreadcrumb(App& app, ControlHost& host, int item) {
    const DisplayState& d = app.display;
    if (d.noMusicFolderBreadcrumb) {
        if (item == 1)
            host.openLibraryFolders();
        else if (item == 2)
            app.ui.openWebPage(kMusicDownloadPage);
        return;
    }
    if (d.view.audioBookControlActive) {
        call(host.books.setBrowserOpen, true);
        refresh(app);
        return;
    }
    const bool midi = midiPlaying(app);
    if (midi && item + 1 == static_cast<int>(d.breadcrumbItems.size())) {
        nextSoundfont(app);
        return;
    }
    openSearch(app, host, internetStationPlaying(app),
               breadcrumbSearchText(d.breadcrumbItems[static_cast<size_t>(item)].text));
}

void seekProgress(App& app, ControlHost& host, int x) {
    const PixelRect r = progressStripRect(app);
    const double f = std::clamp(static_cast<double>(x - r.x) / r.w, 0.0, 1.0);
    if (app.display.view.audioBookControlActive) {
        call(host.books.seekFraction, f);
    } else if (engine::AudioEngine* e = audioEngine(app)) {
        const Handle h = playingHandle(app);
        const double length = e->length(h);
        if (h != 0 && length > 0)
            e->seek(h, f * length);
    }
    host.invalidate(r);
}

double volumeBarFraction(const App& app, int y) {
    const PixelRect& r = app.display.slots.volumeBar;
    return std::clamp(static_cast<double>(r.y + r.h - y) / r.h, 0.0, 1.0);
}

void clickVolumeBar(App& app, ControlHost& host, int y) {
    const float v = static_cast<float>(volumeBarFraction(app, y));
    if (app.display.view.audioBookControlActive) {
        call(host.books.setVolume, v);
    } else {
        app.settings.volumeLevel = v;
        applyVolumeLevel(app);
    }
    host.invalidate(app.display.slots.volumeBar);
}

void rightClickVolumeBar(App& app, ControlHost& host, int y) {
    const float v = static_cast<float>(volumeBarFraction(app, y));
    float& level =
        app.audio.loudness.volumeToggleMode == 1 ? app.settings.lowVolume : app.settings.highVolume;
    level = v;
    app.settings.volumeLevel = v;
    applyVolumeLevel(app);
    host.invalidate(app.display.slots.volumeBar);
}

bool playlistBadgeApplies(App& app) {
    const Playlist* pl = currentPlaylist(app);
    return pl && pl->iRadioMode != 0 && !internetStationPlaying(app) &&
           app.stations.player.stationMode == kModeMusicFolder;
}

void badgeStep(App& app, int badge, bool up) {
    if (badge == 0) {
        if (internetStationPlaying(app))
            return;
        if (Song* s = currentSong(app)) {
            if (up)
                favoriteCountUp(*s);
            else
                favoriteCountDown(*s, StepSource::DisplayControl);
            app.library.favoriteEdits += 1;
        }
    } else if (badge == 1) {
        if (internetStationPlaying(app)) {
            if (InternetStation* st = currentInternetStation(app)) {
                if (up)
                    stationFavoriteCountUp(st->favorite, st->favoriteCount);
                else
                    stationFavoriteCountDown(st->favorite, st->favoriteCount);
            }
        } else if (Playlist* pl = currentPlaylist(app)) {
            if (up)
                favoriteCountUp(*pl);
            else
                favoriteCountDown(*pl);
        }
    } else if (badge == 2 && playlistBadgeApplies(app)) {
        Playlist& pl = *currentPlaylist(app);
        if (up)
            playlistCountUpOnly(pl);
        else
            playlistCountDownOnly(pl);
    }
    refresh(app);
}

void clickMixBar(App& app, int bar, int x) {
    MusicSettings& s = app.settings;
    const PixelRect& r = app.display.slots.mixBars[static_cast<size_t>(bar)];
    const bool weights = app.display.view.pageIndex == -1;
    std::array<int*, ControlSlots::kMixBars> targets =
        weights ? std::array<int*, 5>{&s.rawMIDI, &s.rawMP3, &s.rawTracker, &s.rawFav, &s.rawRadio}
                : std::array<int*, 5>{&s.songPlayDurationMin, &s.songPlayDurationMax,
                                      &s.iSongPlayDurationMin, &s.iSongPlayDurationMax,
                                      &s.FADE_DURATION_MS};
    const int limit = weights ? 100 : (bar == 4 ? 20000 : 600);
    const int value = static_cast<int>(static_cast<double>(x - r.x) / r.w * limit);
    *targets[static_cast<size_t>(bar)] = std::clamp(value, 0, limit);
    refresh(app);
}

// The hover element under (x, y), or -1; `hand` tells whether the cursor is the hand.
int hoverElement(App& app, ControlHost& host, int x, int y, bool& hand) {
    DisplayState& d = app.display;
    ViewState& v = d.view;
    hand = false;
    int element = -1;
    if (const int item = breadcrumbHit(app, x, y); item >= 0) {
        element = kElementBreadcrumb + item;
    } else {
        const int slot = firstHit(d.slots.fixed, x, y);
        if (!v.audioBookControlLatched)
            v.audioBookControlActive = slot >= static_cast<int>(PanelSlot::SkipBookForward) &&
                                       slot <= static_cast<int>(PanelSlot::SkipBookBack);
        if (slot >= 0)
            element = slot;
    }
    if (element < 0)
        if (const int badge = firstHit(d.slots.badges, x, y); badge >= 0)
            element = kElementBadge + badge;
    if (element < 0 && progressStripRect(app).contains(x, y))
        element = kElementProgress;
    if (element < 0) {
        const int cell = firstHit(d.slots.listCells, x, y);
        hand = cell >= 0; // a cell is drawn only for an item of the current page
        if (v.stationSearchOpen) {
            const bool over = d.slots.addStation.contains(x, y);
            if (over != v.addStationHover) {
                v.addStationHover = over;
                host.invalidate(d.slots.addStation);
            }
            hand = hand || over;
        }
        if (v.searchChooserOpen) {
            const int choice = firstHit(d.slots.choiceButtons, x, y) + 1;
            if (choice != v.chooserHover) {
                v.chooserHover = choice;
                const int grow = 10;
                for (const PixelRect& r : d.slots.choiceButtons)
                    host.invalidate(
                        PixelRect{r.x - grow, r.y - grow, r.w + 2 * grow, r.h + 2 * grow});
            }
            hand = hand || choice > 0;
        }
        if (d.slots.volumeBar.contains(x, y))
            element = kElementVolumeBar;
    }
    if (element >= 0)
        hand = true;
    return element;
}

} // namespace

std::string tooltipFor(App& app, const ControlHost& host, int element) {
    ViewState& v = app.display.view;
    if (v.tooltipsOff)
        v.tooltipPending = false;
    if (element == static_cast<int>(PanelSlot::AudioBookVolume) && browserOpen(host))
        return "View In-Progress Books";
    if (element >= 0 && element < ControlSlots::kFixed)
        return kSlots[static_cast<size_t>(element)].tooltip;
    if (element >= kElementBreadcrumb && element < kElementBadge)
        return internetStationPlaying(app) ? "Search For Internet Radio Stations"
                                           : "Search For Local Songs";
    if (element >= kElementBadge && element < kElementBadge + ControlSlots::kBadges)
        return "Click To Add Favorite Count / Right Click to Decrease";
    if (element == kElementProgress)
        return "Click to seek";
    if (element == kElementVolumeBar)
        return "Adjust volume";
    return "Button";
}

void onMouseMove(App& app, ControlHost& host, int x, int y) {
    ViewState& v = app.display.view;
    bool hand = false;
    const int element = hoverElement(app, host, x, y, hand);
    host.setHandCursor(hand);
    if (element >= 0) {
        if (element == v.hoveredElement)
            return;
        v.hoveredElement = element;
        if (!v.tooltipsOff) {
            v.tooltipPending = true;
            v.tooltipText = tooltipFor(app, host, element).substr(0, 255);
            host.startTooltipTimer(5000);
            v.tooltipExpiryArmed = true;
        }
        refresh(app);
        return;
    }
    if (v.tooltipPending && !v.tooltipsOff) {
        host.stopTooltipTimer();
        v.tooltipPending = false;
        v.tooltipExpiryArmed = false;
    }
    v.hoveredElement = -1;
    refresh(app);
}

void onLeftButtonDown(App& app, ControlHost& host, int x, int y) {
    DisplayState& d = app.display;
    ViewState& v = d.view;
    // Every element hit acts, in this order: one click can hit more than one.
    // A list cell: a search result, a book browser entry or a station list entry.
    if (const int cell = firstHit(d.slots.listCells, x, y); cell >= 0)
        clickListCell(app, host, cell);
    // "Add Station" of the playing directory result.
    if (v.stationSearchOpen && app.stations.player.searchResultsMode &&
        d.slots.addStation.contains(x, y)) {
        addStationFromPanel(app, app.stations.player.internetStationIndex,
                            [&host](App&) { host.stationListChanged(); });
    }
    // Breadcrumb items, while no search is open.
    if (!v.searchChooserOpen && !songSearchOpen(app) && !v.stationSearchOpen)
        if (const int item = breadcrumbHit(app, x, y); item >= 0)
            clickBreadcrumb(app, host, item);
    // The search chooser's two buttons.
    if (v.searchChooserOpen)
        if (const int choice = firstHit(d.slots.choiceButtons, x, y); choice >= 0)
            openSearch(app, host, choice == 1, "");
    // Seeking on the progress strip, the level on the volume bar.
    if (progressStripRect(app).contains(x, y))
        seekProgress(app, host, x);
    if (d.slots.volumeBar.contains(x, y))
        clickVolumeBar(app, host, y);
    // The first fixed control hit runs its action.
    if (const int slot = firstHit(d.slots.fixed, x, y); slot >= 0)
        performPanelAction(app, host, kSlots[static_cast<size_t>(slot)].left);
    // A controller glyph reopens the controllers.
    if (firstHit(d.slots.controllers.data(), d.slots.controllers.size(), x, y) >= 0) {
        closeControllers(app);
        openControllers(app);
    }
    // A favourite badge counts up.
    if (const int badge = firstHit(d.slots.badges, x, y); badge >= 0)
        badgeStep(app, badge, true);
    // A mix screen bar takes the value under the mouse.
    if (v.radioSettingsView == 1)
        if (const int bar = firstHit(d.slots.mixBars, x, y); bar >= 0)
            clickMixBar(app, bar, x);
}

void onRightButtonDown(App& app, ControlHost& host, int x, int y) {
    DisplayState& d = app.display;
    const int item = breadcrumbHit(app, x, y);
    const bool midi = midiPlaying(app);
    if (midi && !d.noMusicFolderBreadcrumb && item >= 0 &&
        item + 1 == static_cast<int>(d.breadcrumbItems.size())) {
        previousSoundfont(app);
        refresh(app);
        return;
    }
    if (const int slot = firstHit(d.slots.fixed, x, y); slot >= 0)
        performPanelAction(app, host, kSlots[static_cast<size_t>(slot)].right);
    if (const int badge = firstHit(d.slots.badges, x, y); badge >= 0)
        badgeStep(app, badge, false);
    if (d.slots.volumeBar.contains(x, y))
        rightClickVolumeBar(app, host, y);
}

void performSharedAction(App& app, ControlHost& host, int action) {
    if (action >= 0 && action < static_cast<int>(kSharedActions.size()))
        performPanelAction(app, host, kSharedActions[static_cast<size_t>(action)]);
}

bool performPanelAction(App& app, ControlHost& host, Action action) {
    PlayerState& p = app.stations.player;
    ViewState& v = app.display.view;
    const bool book = v.audioBookControlActive;
    switch (action) {
    case Action::PanelPlayPause:
        if (book)
            call(host.books.togglePause);
        else
            togglePause(app);
        break;
    case Action::PanelNextSong:
        if (book)
            call(host.books.nextFile);
        else if (p.stationMode != kModeInternet)
            changeSong(app);
        break;
    case Action::PanelPreviousSong:
        if (book)
            call(host.books.previousFile);
        else if (p.stationMode != kModeInternet)
            previousSong(app);
        break;
    case Action::ToggleShuffle:
        p.shuffle = !p.shuffle;
        app.display.fullRepaintRequested = 1;
        break;
    case Action::PanelPreviousStation:
    case Action::PanelNextStation:
        if (p.searchResultsMode)
            leaveSearchResults(app);
        else if (action == Action::PanelPreviousStation)
            previousStation(app);
        else
            nextStation(app);
        break;
    case Action::ToggleRadioRotation:
        if (p.stationMode == kModeMusicFolder)
            if (Playlist* pl = currentPlaylist(app))
                pl->iRadioMode = pl->iRadioMode == 0 ? 1 : 0;
        break;
    case Action::ToggleVolumeMode:
        toggleVolume(app);
        refresh(app);
        break;
    case Action::PageBack:
        pageStep(app, host, -1);
        break;
    case Action::Home:
        host.homeAction();
        break;
    case Action::PageForward:
        pageStep(app, host, 1);
        break;
    case Action::ToggleMixScreen:
        v.radioSettingsView = v.radioSettingsView == 0 ? 1 : 0;
        v.pageIndex = -1;
        refresh(app);
        break;
    case Action::PowerOff:
        host.exitPlayer();
        break;
    case Action::RandomColors:
        applyColorScheme(app.settings, app.random.rand() % kColorSchemeCount);
        app.display.fullRepaintRequested = 1;
        break;
    case Action::DarkMode:
        applyColorScheme(app.settings, kMidnightScheme);
        app.display.fullRepaintRequested = 1;
        host.toggleBorderless();
        break;
    case Action::ToggleSearchChooser:
        v.searchChooserOpen = !v.searchChooserOpen;
        if (v.searchChooserOpen)
            call(host.books.setBrowserOpen, false);
        refresh(app);
        break;
    case Action::ToggleAudioBookBrowser:
        call(host.books.setBrowserOpen, !browserOpen(host));
        refresh(app);
        break;
    case Action::AudioBookVolumeMode:
        if (browserOpen(host)) {
            v.inProgressOnly = true;
        } else {
            v.audioBookControlActive = !v.audioBookControlActive;
            v.audioBookControlLatched = !v.audioBookControlLatched;
        }
        refresh(app);
        break;
    case Action::InProgressBooks:
    case Action::AllBooks:
        v.inProgressOnly = action == Action::InProgressBooks;
        refresh(app);
        break;
    case Action::CloseBrowser:
        call(host.books.setBrowserOpen, false);
        refresh(app);
        break;
    case Action::BrowserUp:
        browserLevelUp(app, host);
        break;
    case Action::PanelVolumeDown:
    case Action::PanelVolumeUp:
        volumeStepControl(app, host, action == Action::PanelVolumeUp);
        break;
    case Action::SlowerBook:
    case Action::FasterBook:
        call(host.books.speedStep, action == Action::FasterBook ? 1 : -1);
        break;
    case Action::ToggleHelp:
        v.tooltipsOff = !v.tooltipsOff;
        break;
    case Action::SkipBookForward:
        call(host.books.skipForward);
        break;
    case Action::ToggleBookPause:
        call(host.books.togglePause);
        break;
    case Action::SkipBookBack:
        call(host.books.skipBack);
        break;
    case Action::ToggleRealTimeVolume:
        app.audio.loudness.realTimeVolume = !app.audio.loudness.realTimeVolume;
        break;
    case Action::PlayLastBook: {
        const bool playing = host.books.playing && host.books.playing();
        if (!playing)
            call(host.books.playLast);
        refresh(app);
        break;
    }
    default:
        return false;
    }
    return true;
}

void openSearch(App& app, ControlHost& host, bool stations, const std::string& text) {
    PlayerState& p = app.stations.player;
    ViewState& v = app.display.view;
    call(host.books.setBrowserOpen, false);
    // playSearchResult is the song search view's own flag: opening a search tunes nothing, the
    // station stays tuned beneath it.
    if (stations) {
        if (songSearchOpen(app)) {
            p.sequencer.playSearchResult = false;
            closeSongSearch(app);
        }
        v.stationSearchOpen = true;
    } else {
        if (v.stationSearchOpen) {
            v.stationSearchOpen = false;
            closeStationSearch(app);
        }
        p.sequencer.playSearchResult = true;
    }
    startSearchInput(app, stations ? SearchMode::Stations : SearchMode::Songs);
    if (p.sequencer.historyNavigation != HistoryWalk::Off) {
        p.sequencer.historyNavigation = HistoryWalk::Off;
        p.historyPosition = p.historyCount - 1;
    }
    v.searchChooserOpen = false;
    v.pageIndex = -1;
    setSearchText(app, text);
    if (!text.empty()) {
        // The directory search waits on the network: never on the user-interface thread.
        const std::string copy = searchText(app);
        app.workers.start([&app, copy] { runSearch(app, copy); });
    }
    refresh(app);
}

void leaveSearchResults(App& app) {
    ViewState& v = app.display.view;
    if (v.stationSearchOpen) {
        v.stationSearchOpen = false;
        closeStationSearch(app);
        v.pageIndex = -1;
    }
    tune(app, Tuning::currentStation());
    changeSong(app);
}

void pageStep(App& app, ControlHost& host, int step) {
    ViewState& v = app.display.view;
    if (browserOpen(host)) {
        call(host.books.pageStep, step);
        refresh(app);
        return;
    }
    int last;
    if (songSearchOpen(app) || v.stationSearchOpen) {
        // Result pages: page -1 holds results 0 to 9, page n results (n + 1) x 10 on.
        const size_t n = v.stationSearchOpen ? stationResultCount(app) : songResultCount(app);
        last = n > 0 ? static_cast<int>((n - 1) / 10) - 1 : -1;
    } else if (v.radioSettingsView != 0) {
        last = 0;
    } else {
        const int pages = static_cast<int>((app.display.stationNames.size() + 9) / 10);
        last = pages - 1;
    }
    v.pageIndex = std::max(-1, std::min(v.pageIndex + step, last));
    refresh(app);
}

void volumeStepControl(App& app, ControlHost& host, bool up) {
    ViewState& v = app.display.view;
    if (v.audioBookControlActive) {
        const float now = host.books.volume ? host.books.volume() : 0.0f;
        call(host.books.setVolume, std::clamp(now + (up ? 0.01f : -0.01f), 0.0f, 1.0f));
    } else {
        MusicSettings& s = app.settings;
        float& level = app.audio.loudness.volumeToggleMode == 1 ? s.lowVolume : s.highVolume;
        level = std::clamp(level + (up ? 0.005f : -0.005f), 0.0f, 1.0f);
        s.volumeLevel = level;
    }
    applyVolumeLevel(app);
    v.volumePopupShown = true;
    refresh(app);
}

void browserLevelUp(App& app, ControlHost& host) {
    ViewState& v = app.display.view;
    switch (v.browserLevel) {
    case 0:
        v.browserPage[0] = 0;
        v.chosenSeries = -1;
        call(host.books.setBrowserOpen, false);
        break;
    case 1:
        v.browserLevel = 0;
        v.browserPage[0] = 0;
        v.chosenBook = -1;
        break;
    default:
        v.browserLevel = 1;
        v.browserPage[2] = 0;
        break;
    }
    refresh(app);
}

} // namespace tr

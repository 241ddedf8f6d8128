#pragma once
// The panel as a control surface: the mouse hit-tested against the control slots of the last
// frame, hover with the hand cursor and tooltips, the left and right clicks, the shared action
// set (which the game controllers use too), paging and the volume steps.
// User-interface thread only.

#include "common/Action.hpp"
#include "display/Design.hpp"

#include <functional>
#include <string>

namespace tr {

struct App;

// The audiobook operations the controls call. The audiobook player fills them in; an empty
// member does nothing (or answers false / 0).
struct AudioBookControls {
    std::function<bool()> browserOpen;         // the audiobook library view is on
    std::function<void(bool)> setBrowserOpen;  // on: at the last-played series, book and file
    std::function<bool()> playing;             // an audiobook plays
    std::function<void()> togglePause;         // toggleBookPause
    std::function<void()> nextFile;            // nextBookFile
    std::function<void()> previousFile;        // previousBookFile
    std::function<void()> skipForward;         // skipBookForward
    std::function<void()> skipBack;            // skipBookBack
    std::function<void()> playLast;            // the last-played file, when none plays
    std::function<float()> volume;             // bookVolume
    std::function<void(float)> setVolume;      // setBookVolume (0..1)
    std::function<void(double)> seekFraction;  // position = fraction x length
    std::function<void(int)> speedStep;        // playbackSpeedPercent +/- 1, then applied
    std::function<void(int)> pageStep;         // the current browser level's page, wrapping
    std::function<void(int cell)> cellClicked; // a list cell of the browser
};

// What the controls ask of the main window.
class ControlHost {
public:
    virtual ~ControlHost() = default;
    virtual void setHandCursor(bool hand) = 0;
    // The one-shot timer 2001 (tooltip and volume pop-up expiry).
    virtual void startTooltipTimer(int ms) = 0;
    virtual void stopTooltipTimer() = 0;
    // Marks a rectangle (pixels) for the next paint; invalidateAll erases the whole client.
    virtual void invalidate(PixelRect r) = 0;
    virtual void invalidateAll() = 0;
    virtual void homeAction() = 0;
    // Power control: save everything, stop the timers, quit.
    virtual void exitPlayer() = 0;
    virtual void toggleBorderless() = 0;
    virtual void openLibraryFolders() = 0;
    // After the internet station list changed (the station name list is rebuilt).
    virtual void stationListChanged() = 0;
    // The system's double-click time in milliseconds.
    virtual int doubleClickMs() const { return 500; }

    AudioBookControls books;
};

// Element identifiers beyond the fixed slots 0 to 28.
inline constexpr int kElementBreadcrumb = 1000; // + item index
inline constexpr int kElementBadge = 2000;      // + 0 song, 1 internet station, 2 playlist
inline constexpr int kElementProgress = 3000;
inline constexpr int kElementVolumeBar = 3001;

// The page used for the download hint of the no-music-folder breadcrumb.
inline constexpr const char* kMusicDownloadPage = "https://musopen.org/music/";

// Mouse messages, in client pixels.
void onMouseMove(App& app, ControlHost& host, int x, int y);
void onLeftButtonDown(App& app, ControlHost& host, int x, int y);
void onRightButtonDown(App& app, ControlHost& host, int x, int y);

// The shared action set by number, 0 to 11; other numbers do nothing.
void performSharedAction(App& app, ControlHost& host, int action);

// Carries out one of the panel's actions (the fixed controls' clicks and the shared action set)
// and returns true; any other action is left to `perform` and gives false.
bool performPanelAction(App& app, ControlHost& host, Action action);

// The tooltip of an element. Reading it clears `tooltipPending` while tooltips are off.
std::string tooltipFor(App& app, const ControlHost& host, int element);

// Opens the song search (stations false) or the station search with `text` as the search text,
// and runs that search at once unless the text is empty.
void openSearch(App& app, ControlHost& host, bool stations, const std::string& text);

// While directory results play: close the station search, then back to the station list.
void leaveSearchResults(App& app);

// Actions 8 and 10: `step` -1 or +1.
void pageStep(App& app, ControlHost& host, int step);

// Slots 21 and 22.
void volumeStepControl(App& app, ControlHost& host, bool up);

// Slot 20: the audiobook browser one level up.
void browserLevelUp(App& app, ControlHost& host);

} // namespace tr

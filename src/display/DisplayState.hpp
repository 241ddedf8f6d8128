#pragma once
// The process-wide state of the panel, a member of the application object: redraw requests,
// the window-event flags, the view state that picks the screen, the control slots of the last
// frame, the textures and the texts kept between frames. User-interface thread only.

#include "display/Bitmap.hpp"
#include "display/Design.hpp"
#include "display/Textures.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tr {

// The panel's fixed controls; the number is the control's element identifier (hover and
// tooltips). The frame records where it drew each one, the controls hit-test them.
enum class PanelSlot {
    PlayPause,
    NextSong,
    PreviousSong,
    Shuffle,
    PreviousStation,
    NextStation,
    RadioRotation, // the kind glyph of a music folder
    VolumeToggle,
    PreviousPage,
    Home,
    NextPage,
    RadioSettings,
    PowerOff,
    Colors,
    Search,
    AudioBookMode,
    AudioBookVolume,
    InProgressBooks,
    AllBooks,
    CloseBrowser,
    BrowserUp,
    VolumeDown,
    VolumeUp,
    SlowerBook,
    FasterBook,
    Help,
    SkipBookForward,
    BookPause,
    SkipBookBack,
    Count
};

// Where each control was drawn in the last frame, in pixels; empty when it was not drawn.
struct ControlSlots {
    static constexpr int kFixed = static_cast<int>(PanelSlot::Count);
    static constexpr int kListCells = 10; // 5 rows x 2 columns, row by row
    static constexpr int kBadges = 3;     // song, internet station, playlist
    static constexpr int kMixBars = 5;

    std::array<PixelRect, kFixed> fixed{};
    std::array<PixelRect, kListCells> listCells{};
    std::array<PixelRect, 2> choiceButtons{}; // "Local Song", "Internet Stations"
    PixelRect breadcrumbArea;
    PixelRect addStation;
    std::array<PixelRect, kBadges> badges{};
    std::vector<PixelRect> controllers; // one per connected game controller
    std::array<PixelRect, kMixBars> mixBars{};
    PixelRect volumeBar;

    PixelRect& at(PanelSlot slot) { return fixed[static_cast<size_t>(slot)]; }
    void clear() { *this = ControlSlots{}; }
};

// One placed item of the breadcrumb line, numbered in placing order.
struct BreadcrumbItem {
    std::string text;
    PixelRect rect;
};

// The main window's event flags (besides the two redraw requests).
struct WindowEvents {
    bool volumeUpLatch = false; // set by a volume-step hotkey, cleared by timer 2
    bool volumeDownLatch = false;
    bool autoBorderlessActive = false;     // the idle timer took the frame away
    bool autoBorderlessSuppressed = false; // a mouse move just restored it
    bool idleTimerRunning = false;         // timer 101 is set
    int lastCursorX = INT32_MIN;
    int lastCursorY = INT32_MIN;
    int inputTimerMs = 0; // the period timer 3 was last set to; 0 as start-up started it
};

// Which screen the panel shows and what the mouse is over.
struct ViewState {
    bool searchChooserOpen = false;
    int32_t pageIndex = -1;        // -1 now playing (first results page); n >= 0 a list page
    int32_t radioSettingsView = 0; // 1: the mix screen
    bool stationSearchOpen = false;
    bool tooltipsOff = true;
    int32_t hoveredElement = -1;
    bool tooltipPending = false;
    bool tooltipExpiryArmed = false;
    std::string tooltipText; // at most 255 characters
    bool volumePopupShown = false;
    bool audioBookControlActive = false;
    bool audioBookControlLatched = false;
    int32_t browserLevel = 0;
    int32_t chosenSeries = -1;
    int32_t chosenBook = -1;
    std::array<int32_t, 3> browserPage{};
    bool inProgressOnly = false;
    int32_t chooserHover = 0; // 1 "Local Song", 2 "Internet Stations"
    bool addStationHover = false;
};

struct DisplayState {
    // Redraw requests: any code that changes what the panel shows sets one instead of drawing.
    bool displayRefreshRequested = false; // served and cleared by the next tick of timer 1
    int32_t fullRepaintRequested = 0;     // non-zero: that tick repaints the whole window

    WindowEvents events;
    ViewState view;

    ControlSlots slots;
    std::vector<BreadcrumbItem> breadcrumbItems;
    bool noMusicFolderBreadcrumb = false; // the items are the "Add Music" hint

    std::vector<TextureInfo> textureList;
    Bitmap backgroundTexture; // empty: plain colours
    Bitmap displayTexture;

    // The names of the station list pages (custom stations, internet stations, playlists).
    std::vector<std::string> stationNames;
    std::string stationLine; // at most 255 characters
    std::string breadcrumb;

    // Set by a frame that wants the one-shot timer 2001 started with this period; the window
    // starts it after the frame and sets this back to 0.
    int timer2001RequestMs = 0;
};

} // namespace tr

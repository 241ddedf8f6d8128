#pragma once
// The main window's dispatch tables as plain functions: the menu, the hotkeys, the timers, the
// home action, the system keys and the idle-borderless rule. The Qt window turns its events
// into these calls; tests call them directly with a recording WindowControl.
// User-interface thread only.

#include "display/Design.hpp"

#include <string>
#include <vector>

namespace tr {

struct App;
class KeyService;

// The option windows the menu opens (see Launchers.hpp).
enum class OptionWindow {
    RadioOptions,
    FavoriteOptions,
    VisualOptions,
    HotkeyOptions,
    SongInformation,
    Update,
    About,
    LibraryFolders,
    InternetFolder,
    CustomStationEditor,
    Equalizer,
};

// What the tables ask of the window.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    // Marks a rectangle of the client area (pixels) for the next paint.
    virtual void invalidate(PixelRect r) = 0;
    virtual void invalidateAll() = 0;
    // Starts (or restarts) timer `id` with `ms`; timers 101 and 2001 fire once.
    virtual void startTimer(int id, int ms) = 0;
    virtual void stopTimer(int id) = 0;
    virtual bool isBorderless() const = 0;
    virtual void toggleBorderless() = 0;
    // Ends the event loop (and any nested one) with code 0. Does not save.
    virtual void quit() = 0;
    virtual void openWindow(OptionWindow window) = 0;
};

struct WindowContext {
    App& app;
    WindowControl& window;
    const KeyService& keys;
};

// Timer identifiers and periods.
inline constexpr int kTimerFrame = 1;     // 250 ms
inline constexpr int kTimerLatches = 2;   // 100 ms
inline constexpr int kTimerInput = 3;     // 30 ms
inline constexpr int kTimerSlow = 4;      // 5000 ms
inline constexpr int kTimerIdle = 101;    // 10000 ms, one-shot
inline constexpr int kTimerExpiry = 2001; // 5000 ms, one-shot

struct MenuItem {
    const char* popup;
    int id;
    const char* caption;
};

// The menu bar: top-level entries in order, then every item in menu order.
const std::vector<std::string>& menuPopups();
const std::vector<MenuItem>& menuItems();

void menuCommand(WindowContext& ctx, int id);
void hotkeyCommand(WindowContext& ctx, int id);
void timerTick(WindowContext& ctx, int id);

// The home action (hotkey 13, the controller's home action, the Home control).
void homeAction(App& app);

// A system key-down: `key` is a virtual-key code; `altDown` whether Alt is held.
void systemKeyDown(WindowContext& ctx, int key, bool altDown);

// Every mouse move over the window, with the cursor's screen position: the idle-borderless rule.
void idleMouseMove(WindowContext& ctx, int screenX, int screenY);

// The exits of the player. Each saves exactly once (a second exit saves nothing).
void exitFromMenu(WindowContext& ctx);   // stop timers 1-3, save, quit
void exitFromHotkey(WindowContext& ctx); // save, stop timers 1-3, quit
void exitFromWindow(WindowContext& ctx); // save, stop timers 1-4, quit (close box, signals)

// Starts timers 1 to 4 (the end of start-up).
void startTimers(WindowControl& window);

} // namespace tr

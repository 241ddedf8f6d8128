#pragma once
// The one place that carries out an action (common/Action.hpp), whichever input asked for it:
// the menu, a global hotkey, a panel control, a game controller or a companion command. The
// inputs' tables map their own numbers to actions; `hotkeyAction` is the hotkey table.
// User-interface thread only.

#include "common/Action.hpp"
#include "display/Design.hpp"

namespace tr {

struct App;
class ControlHost;

// The option windows the menu opens (the window layer's launchers open them).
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

// Timer identifiers of the main window and their periods.
inline constexpr int kTimerFrame = 1;     // 250 ms
inline constexpr int kTimerLatches = 2;   // 100 ms
inline constexpr int kTimerInput = 3;     // 30 ms
inline constexpr int kTimerSlow = 4;      // 5000 ms
inline constexpr int kTimerIdle = 101;    // 10000 ms, one-shot
inline constexpr int kTimerExpiry = 2001; // 5000 ms, one-shot

// What actions and the window's tables ask of the main window.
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

struct ActionContext {
    App& app;
    WindowControl& window;
    // The panel's controls: the panel's own actions (display/Controls.hpp) need them and do
    // nothing without.
    ControlHost* controls = nullptr;
};

// Carries out `action`. Action::None and a panel action without `controls` do nothing.
void perform(ActionContext& ctx, Action action);

// The global hotkey table: hotkey ids 0 to 15 (the binding list's positions), 99 (the
// companion's hotkey) and 199 (reopen the controllers). Other ids, and id 10 (the controller
// toggle, never a keyboard action), give Action::None.
Action hotkeyAction(int id);

// The home action (hotkey 13, the controller's home action, the Home control).
void homeAction(App& app);

// The exits of the player. Each saves exactly once (a second exit saves nothing).
void exitFromMenu(App& app, WindowControl& window);   // stop timers 1-3, save, quit
void exitFromHotkey(App& app, WindowControl& window); // save, stop timers 1-3, quit
void exitFromWindow(App& app, WindowControl& window); // save, stop timers 1-4, quit

} // namespace tr

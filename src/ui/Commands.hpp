#pragma once
// The main window's dispatch tables as plain functions: the menu (each item names its action),
// the hotkeys, the timers, the system keys and the idle-borderless rule. The Qt window turns its
// events into these calls; tests call them directly with a recording WindowControl. What an
// action does is app/Actions.hpp.
// User-interface thread only.

#include "app/Actions.hpp"
#include "display/Design.hpp"

#include <string>
#include <vector>

namespace tr {

struct App;
class KeyService;
class ControlHost;

struct WindowContext {
    App& app;
    WindowControl& window;
    const KeyService& keys;
    // The panel's controls, for the panel's actions; null in tests of the tables alone.
    ControlHost* controls = nullptr;

    ActionContext actions() { return ActionContext{app, window, controls}; }
};

struct MenuItem {
    const char* popup;
    int id;
    const char* caption;
    Action action;
};

// The menu bar: top-level entries in order, then every item in menu order.
const std::vector<std::string>& menuPopups();
const std::vector<MenuItem>& menuItems();

// The action of menu id `id` (Action::None for an id without an item).
Action menuAction(int id);

// Performs the action of menu item `id` or of global hotkey `id` (hotkeyAction).
void menuCommand(WindowContext& ctx, int id);
void hotkeyCommand(WindowContext& ctx, int id);
void timerTick(WindowContext& ctx, int id);

// Timer 3 ticks every 30 ms while it has work each tick (an open controller, the companion's
// command file, a search's typing) and every 250 ms while it only watches for controllers
// being plugged in. Called after every input that may give it work (the timer's own ticks,
// menu commands, hotkeys, panel clicks, controller actions), which sets the 30 ms at once;
// timer 1's tick (`fromFrameTick`) also sets the idle period, in step with itself. Does
// nothing after the state was saved.
inline constexpr int kInputBusyMs = 30;
inline constexpr int kInputIdleMs = 250;
void followInputWork(WindowContext& ctx, bool fromFrameTick = false);

// A system key-down: `key` is a virtual-key code; `altDown` whether Alt is held.
void systemKeyDown(WindowContext& ctx, int key, bool altDown);

// Every mouse move over the window, with the cursor's screen position: the idle-borderless rule.
void idleMouseMove(WindowContext& ctx, int screenX, int screenY);

// The close box and the termination signals: save, stop timers 1 to 4, quit.
void exitFromWindow(WindowContext& ctx);

// Starts timers 1 to 4 (the end of start-up).
void startTimers(WindowControl& window);

} // namespace tr

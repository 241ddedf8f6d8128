#pragma once
// Game controllers: opening and closing the pads (openControllers and closeControllers are
// start-up and shutdown steps, in Lifecycle.hpp), plug events, the 30 ms poll with the toggle
// button and its latch, auto-repeat of the volume actions, rumble, and what each action does
// when a pad fires it.
//
// A pad acts on the player only while its toggle button (binding 10) is held, or, in latch
// mode, for a while after a long press of it, so that a game sharing the pad keeps its
// controls. An action a pad fires runs from the user-interface queue after the poll, so that a
// message box it shows never runs inside the poll.
//
// User-interface thread only. Without a pad service (app.input.pads) every call does nothing.

#include <string>
#include <vector>

namespace tr {

struct App;

// The start-up's opening: as openControllers, with start-up's own line when SDL cannot start.
void startControllers(App& app);
// Drains the plug events: a pad plugged into a free slot, or one unplugged, reopens them all.
void handleControllerEvents(App& app);
// One pass over the open pads' buttons and triggers (the 30 ms timer, after the events).
void pollControllers(App& app);
// What action 0 to 29 does from a pad, after the first-use rumble of the action.
void performControllerAction(App& app, int action);

// The names of the open pads, in slot order.
std::vector<std::string> connectedControllerNames(const App& app);

enum class PadType { Generic, Xbox, PlayStation };
// The pad in `slot` as its buttons are named: from the pad's reported type, and by its name
// ("Xbox"; "DualSense", "DualShock") when the type is unknown. Generic for a closed slot.
PadType controllerPadType(const App& app, int slot);
// The type of the first open pad (Generic without one).
PadType firstControllerType(const App& app);

// The input held on slot 0, numbered as the controller lists number it: the first button of 0 to
// 20 that is down, else 21 while the left trigger is above 0, else 22 for the right one; -1
// when nothing is held or slot 0 is closed.
int pressedControllerInput(const App& app);

} // namespace tr

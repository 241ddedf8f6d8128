#pragma once
// The process-wide state of this subsystem, a member of the application object.

#include "common/Action.hpp"
#include "input/Bindings.hpp"
#include "input/ControllerState.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tr {

class KeyService;
class PadService;

struct InputState {
    // Position = action number; starts as 30 unbound records, replaced whole by a load.
    std::vector<HotkeyBinding> bindings = std::vector<HotkeyBinding>(kBindingCount);
    // Bindings files found unreadable in this run, reported once each.
    std::set<std::string> reportedUnreadable;
    // The platform services, owned by the window layer, which sets them at start-up before the
    // bindings are loaded and the hotkeys registered; null where a test or a session has none.
    KeyService* keys = nullptr;
    PadService* pads = nullptr;
    // Carries out an action as the main window would (perform, app/Actions.hpp): set by the
    // window layer with its own context, so that the input code below the application layer
    // can act. Empty: actions arriving from the input code do nothing.
    std::function<void(Action)> performAction;
    ControllerState controllers;
};

// Asks the window layer to carry out `action` (nothing when no one set performAction).
inline void requestAction(InputState& input, Action action) {
    if (input.performAction)
        input.performAction(action);
}

} // namespace tr

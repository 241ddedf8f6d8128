#pragma once
// The game controllers' slots and polling state, part of the input state.

#include <array>
#include <cstdint>
#include <string>

namespace tr {

inline constexpr int kControllerSlots = 8;
inline constexpr int kControllerActions = 30; // actions 0 to 29 can be bound to a pad

// One action's input on one pad.
struct ActionPress {
    bool pressed = false;  // its button or trigger is down
    int32_t pressTick = 0; // pollTick when it went down
    bool pressRumbled = false;
    int32_t repeatCount = 0; // volume actions: polls since the last repeat
};

// What the poll remembers of one pad; back to this when the pad's slot opens or closes.
struct PadPoll {
    bool toggleHeld = false;
    int32_t toggleTick = 0;  // pollTick when the toggle went down
    uint32_t toggleTime = 0; // clock when the toggle went down
    bool toggleRumbled = false;
    bool longPressReached = false;
    bool latchOpen = false;
    uint32_t latchTime = 0;     // clock when the latch opened
    bool startBackDown = false; // Start and Back were down together at the last poll
    std::array<ActionPress, kControllerActions> actions{};
};

struct ControllerSlot {
    bool open = false;
    std::string name; // as the pad reported it when it was opened
    PadPoll poll;
};

struct ControllerState {
    std::array<ControllerSlot, kControllerSlots> slots{};
    int32_t controllerCount = 0; // joystick devices at the last opening
    int32_t pollTick = 0;
    int32_t activeController = 0; // the pad that last fired an action or a toggle rumble
    std::array<bool, kControllerActions> actionRumbled{}; // first-use rumble given this run
};

} // namespace tr

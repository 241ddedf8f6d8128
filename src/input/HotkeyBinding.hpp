#pragma once
// One action binding: a key with its modifiers and a game-controller input. A binding's position
// in the list is its action number.

#include <cstdint>

namespace tr {

struct HotkeyBinding {
    int32_t vkKey = 0; // virtual-key code; 0 = no key
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    int32_t gameControllerButton = -1;  // game-controller button 0 to 20; -1 = none
    int32_t gameControllerTrigger = -1; // trigger axis, 4 left or 5 right; -1 = none
};

inline constexpr int kBindingCount = 30;

} // namespace tr

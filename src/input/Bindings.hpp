#pragma once
// The action bindings: one record per action, the list's position being the action number.
// User-interface thread only.

#include <cstdint>

namespace tr {

struct HotkeyBinding {
    int32_t vkKey = 0; // virtual-key code; 0 = no key
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    int32_t gameControllerButton = -1;  // 0 to 20; -1 = none
    int32_t gameControllerTrigger = -1; // 4 left, 5 right; -1 = none
    bool operator==(const HotkeyBinding&) const = default;
};

// The list starts as this many unbound records; the actions that have a meaning fit in it.
inline constexpr int kBindingCount = 30;

} // namespace tr

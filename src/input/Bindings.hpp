#pragma once
// The action bindings: one record per action, the list's position being the action number, and
// their stored file hotkeyConfig.json. User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace tr {

struct App;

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
// The action whose button is the controller's toggle; it is never a keyboard hotkey.
inline constexpr int kToggleAction = 10;
// The actions that are also system-wide hotkeys (ids 0 to 15, all but the toggle).
inline constexpr int kLastHotkeyAction = 15;
// The fixed hotkey that reopens the game controllers: Control + Shift + J.
inline constexpr int kControllerRefreshHotkey = 199;
inline constexpr int kControllerRefreshKey = 0x4A;

// Binding `action`, or an unbound record past the end of a shorter list.
HotkeyBinding bindingOf(const App& app, int action);

// The caption of an action in the options window ("Next Song:"), empty for the spare ones.
const char* actionCaption(int action);

// The stored form, one object per record in list order (null for an empty list).
std::string formatHotkeyBindings(const std::vector<HotkeyBinding>& list);
// Reads the stored form. False, with `error` saying why and `list` untouched, when the text is
// not JSON, is neither an array nor null, or an element lacks a key or holds a wrong type.
bool parseHotkeyBindings(const std::string& text, std::vector<HotkeyBinding>& list,
                         std::string& error);

// Replaces the list with the file's records. False when the file cannot be opened ("Unable to
// open file for reading: " + path) or cannot be read; a file that cannot be read keeps the
// list, is copied aside and is reported.
bool loadHotkeyBindings(App& app, const std::string& path);
// Writes the whole list. False, after "Unable to open file for writing: " + path, when it
// cannot be written.
bool saveHotkeyBindings(const App& app, const std::string& path);

} // namespace tr

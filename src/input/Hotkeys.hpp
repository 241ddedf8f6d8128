#pragma once
// The system-wide hotkeys of the bindings, the key names shown for them and the keystrokes the
// "Key Bind" actions type. They go through the key service held in the input state; without one
// they do nothing. User-interface thread only.

#include <string>

namespace tr {

struct App;
class KeyService;

// Ungrabs ids 0 to 15 and grabs them again from the bindings (after the options window saves).
void reregisterGlobalHotkeys(App& app);

// The text shown for a virtual-key code: digits and letters as themselves, other printable
// codes by the character the keyboard layout gives them (when `layout` is given and answers),
// then the fixed names ("F1", "Page Up", "Unknown").
std::string keyName(int virtualKey, const KeyService* layout = nullptr);

// Types the key of binding `action` with its modifiers into the window that has the focus:
// modifiers down (Control, Alt, Shift), the key down, 50 ms, the key up, modifiers up in
// reverse order. Blocks the caller for the 50 ms. Nothing for an action outside the list, an
// unbound key or a key the service cannot type; whatever it pressed it releases.
void injectKeyBind(App& app, int action);

} // namespace tr

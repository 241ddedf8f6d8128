#include "input/Hotkeys.hpp"

#include "app/App.hpp"
#include "common/Log.hpp"
#include "input/Lifecycle.hpp"
#include "platform/keys/Keys.hpp"

#include <chrono>
#include <thread>

namespace tr {
namespace {

constexpr int kShiftKey = 0x10, kControlKey = 0x11, kAltKey = 0x12;

int modifiersOf(const HotkeyBinding& b) {
    return (b.ctrl ? keymod::Control : 0) | (b.alt ? keymod::Alt : 0) |
           (b.shift ? keymod::Shift : 0);
}

std::string chordText(const HotkeyBinding& b) {
    std::string text;
    if (b.ctrl)
        text += "Ctrl+";
    if (b.alt)
        text += "Alt+";
    if (b.shift)
        text += "Shift+";
    return text + keyName(b.vkKey);
}

// Grabs hotkey `id` (an action of 0 to 15) from its binding. Every id is requested, bound or
// not, as the options window may bind any of them; the toggle action never is: its key fields
// mean nothing and a grab would take the key from the game.
void registerAction(App& app, KeyService& keys, int id) {
    if (id == kToggleAction)
        return;
    const HotkeyBinding b = bindingOf(app, id);
    std::string caption = actionCaption(id);
    if (!caption.empty() && caption.back() == ':')
        caption.pop_back();
    keys.describeHotkey(id, caption);
    if (!keys.registerHotkey(id, modifiersOf(b), b.vkKey) && b.vkKey != 0)
        logErr("The hotkey " + chordText(b) + " of \"" + caption +
               "\" is taken by another program or cannot be grabbed; that action has no "
               "keyboard hotkey.");
}

} // namespace

void registerGlobalHotkeys(App& app) {
    KeyService* keys = app.input.keys;
    if (!keys)
        return;
    for (int id = 0; id <= kLastHotkeyAction; ++id)
        registerAction(app, *keys, id);
    keys->describeHotkey(kControllerRefreshHotkey, "Reopen Game Controllers");
    keys->registerHotkey(kControllerRefreshHotkey, keymod::Control | keymod::Shift,
                         kControllerRefreshKey);
}

void reregisterGlobalHotkeys(App& app) {
    KeyService* keys = app.input.keys;
    if (!keys)
        return;
    for (int id = 0; id <= kLastHotkeyAction; ++id)
        keys->unregisterHotkey(id);
    for (int id = 0; id <= kLastHotkeyAction; ++id)
        registerAction(app, *keys, id);
}

void unregisterGlobalHotkeys(App& app) {
    KeyService* keys = app.input.keys;
    if (!keys)
        return;
    for (int id = 0; id <= kLastHotkeyAction; ++id)
        keys->unregisterHotkey(id);
    keys->unregisterHotkey(kControllerRefreshHotkey);
}

std::string keyName(int vk, const KeyService* layout) {
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
        return std::string(1, static_cast<char>(vk));
    if (vk >= 0x20 && vk <= 0x7E && layout) {
        const std::string c = layout->layoutCharacter(vk);
        if (c.size() == 1)
            return c;
    }
    if (vk >= 96 && vk <= 105)
        return "Numpad " + std::to_string(vk - 96);
    if (vk >= 112 && vk <= 123)
        return "F" + std::to_string(vk - 111);
    switch (vk) {
    case 8:
        return "Backspace";
    case 9:
        return "Tab";
    case 13:
        return "Enter";
    case 16:
        return "Shift";
    case 17:
        return "Control";
    case 18:
        return "Alt";
    case 19:
        return "Pause";
    case 20:
        return "Caps Lock";
    case 27:
        return "Escape";
    case 32:
        return " ";
    case 33:
        return "Page Up";
    case 34:
        return "Page Down";
    case 35:
        return "End";
    case 36:
        return "Home";
    case 37:
        return "Left Arrow";
    case 38:
        return "Up Arrow";
    case 39:
        return "Right Arrow";
    case 40:
        return "Down Arrow";
    case 45:
        return "Insert";
    case 46:
        return "Delete";
    case 91:
        return "Left Win";
    case 92:
        return "Right Win";
    case 93:
        return "Apps";
    case 106:
        return "Multiply";
    case 107:
        return "Add";
    case 109:
        return "Subtract";
    case 110:
        return "Decimal";
    case 111:
        return "Divide";
    case 144:
        return "Num Lock";
    case 145:
        return "Scroll Lock";
    case 186:
        return ";";
    case 187:
        return "+";
    case 188:
        return ",";
    case 189:
        return "-";
    case 190:
        return ".";
    case 191:
        return "/";
    case 192:
        return "`";
    case 219:
        return "[";
    case 220:
        return "\\";
    case 221:
        return "]";
    case 222:
        return "'";
    default:
        return "Unknown";
    }
}

void injectKeyBind(App& app, int action) {
    KeyService* keys = app.input.keys;
    if (!keys || action < 0 || static_cast<size_t>(action) >= app.input.bindings.size())
        return;
    const HotkeyBinding b = bindingOf(app, action);
    if (b.vkKey == 0 || !keys->canSendKey(b.vkKey))
        return;
    // What went down, in order: released in reverse, whatever fails on the way.
    std::vector<int> pressed;
    auto press = [&](int vk) {
        if (keys->sendKeyEvent(vk, true))
            pressed.push_back(vk);
    };
    if (b.ctrl)
        press(kControlKey);
    if (b.alt)
        press(kAltKey);
    if (b.shift)
        press(kShiftKey);
    press(b.vkKey);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
        keys->sendKeyEvent(*it, false);
}

} // namespace tr

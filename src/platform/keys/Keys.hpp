#pragma once
// Global key state and system-wide hotkeys as the logic sees them. Keys are named by their
// virtual-key codes (the stored format of the bindings); a backend maps them to its own codes.
//
// Every call is made on the user-interface thread, and hotkeys arrive on it.

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tr {

// Virtual-key codes the window logic reads.
namespace vk {
inline constexpr int Control = 0x11;
inline constexpr int Menu = 0x12; // Alt
inline constexpr int B = 0x42;
inline constexpr int OemPlus = 0xBB;  // "=" / "+" of the main keyboard
inline constexpr int OemMinus = 0xBD; // "-" of the main keyboard
} // namespace vk

// Modifier bits of a hotkey.
namespace keymod {
inline constexpr int Alt = 1;
inline constexpr int Control = 2;
inline constexpr int Shift = 4;
} // namespace keymod

class KeyService {
public:
    using HotkeyHandler = std::function<void(int id)>;
    virtual ~KeyService() = default;

    // Whether the key is held down now, anywhere on the desktop.
    virtual bool isKeyDown(int virtualKey) const = 0;
    // Grabs a system-wide key combination; its presses arrive at the handler with `id`.
    // False when the combination is taken by another program or cannot be grabbed.
    virtual bool registerHotkey(int id, int modifiers, int virtualKey) = 0;
    virtual void unregisterHotkey(int id) = 0;
    // Sends one key event to the window that has the keyboard focus, as if typed. False when
    // the backend cannot inject keys.
    virtual bool sendKeyEvent(int /*virtualKey*/, bool /*down*/) { return false; }
    // Whether sendKeyEvent can type this key.
    virtual bool canSendKey(int /*virtualKey*/) const { return false; }
    // The text a desktop may show for hotkey `id` (its action); given before registerHotkey.
    virtual void describeHotkey(int /*id*/, const std::string& /*description*/) {}
    // The one character the keyboard layout gives the key with no modifier and no lock, or empty
    // when it gives none or the backend cannot tell.
    virtual std::string layoutCharacter(int /*virtualKey*/) const { return {}; }
    // The virtual-key code of a key of the window system (an X key code), as its unshifted key:
    // Shift+1 is the key "1". 0 when it has none or the backend cannot tell.
    virtual int virtualKeyOfKeycode(unsigned /*keycode*/) const { return 0; }
    // A key event of the player's own window, for backends that see no other keys.
    virtual void windowKey(int /*virtualKey*/, bool /*down*/) {}
    // What this session's keys cannot do, in lines for the user ("" when nothing is missing).
    virtual std::string limitations() const { return {}; }

    void setHotkeyHandler(HotkeyHandler handler) { handler_ = std::move(handler); }

protected:
    void deliverHotkey(int id) const {
        if (handler_)
            handler_(id);
    }

private:
    HotkeyHandler handler_;
};

// The backend of a session without global keys: nothing is ever down and no grab succeeds.
class NoKeys final : public KeyService {
public:
    bool isKeyDown(int) const override { return false; }
    bool registerHotkey(int, int, int) override { return false; }
    void unregisterHotkey(int) override {}
};

// For tests: keys are pressed and hotkeys fired by hand; grabs are recorded.
class RecordingKeys final : public KeyService {
public:
    struct Grab {
        int modifiers = 0;
        int virtualKey = 0;
    };

    struct Sent {
        int virtualKey = 0;
        bool down = false;
        std::chrono::steady_clock::time_point at;
    };

    bool isKeyDown(int virtualKey) const override { return down_.count(virtualKey) != 0; }
    bool registerHotkey(int id, int modifiers, int virtualKey) override;
    void unregisterHotkey(int id) override { grabs_.erase(id); }
    bool sendKeyEvent(int virtualKey, bool down) override;
    bool canSendKey(int virtualKey) const override {
        return virtualKey > 0 && unsendable.count(virtualKey) == 0;
    }
    void describeHotkey(int id, const std::string& description) override {
        descriptions[id] = description;
    }

    void press(int virtualKey) { down_.insert(virtualKey); }
    void release(int virtualKey) { down_.erase(virtualKey); }
    void releaseAll() { down_.clear(); }
    // Delivers a press of hotkey `id` as the backend would.
    void fire(int id) const { deliverHotkey(id); }
    const std::map<int, Grab>& grabs() const { return grabs_; }
    // Combinations that registerHotkey refuses, as if another program held them.
    std::vector<Grab> refused;
    // Keys that cannot be typed; every key event sent, in order, with its time.
    std::set<int> unsendable;
    std::vector<Sent> sent;
    std::map<int, std::string> descriptions;

private:
    std::set<int> down_;
    std::map<int, Grab> grabs_;
};

} // namespace tr

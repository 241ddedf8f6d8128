#pragma once
// The X11 backend of the key service: the global key state from XQueryKeymap, system-wide
// hotkeys grabbed on the root window, and keystrokes injected through XTest. It keeps its own
// connection to the display; the window polls that connection for hotkey presses.
//
// Every call is made on the user-interface thread.

#include "platform/keys/Keys.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tr {

class X11Keys final : public KeyService {
public:
    // Connects to `displayName` (null: $DISPLAY). Null, after one line on the error stream,
    // when there is no X11 display.
    static std::unique_ptr<X11Keys> open(const char* displayName = nullptr);
    ~X11Keys() override;
    X11Keys(const X11Keys&) = delete;
    X11Keys& operator=(const X11Keys&) = delete;

    bool isKeyDown(int virtualKey) const override;
    // Grabs the combination for each state of Caps Lock and Num Lock, so that it works with
    // either lock on. False (nothing kept) when another program holds it (BadAccess) or the
    // key has no key code on this keyboard.
    bool registerHotkey(int id, int modifiers, int virtualKey) override;
    void unregisterHotkey(int id) override;
    // Releases the modifiers held on the physical keyboard, then sends one key event.
    bool sendKeyEvent(int virtualKey, bool down) override;
    bool canSendKey(int virtualKey) const override;
    std::string layoutCharacter(int virtualKey) const override;
    int virtualKeyOfKeycode(unsigned keycode) const override;

    // The connection's file descriptor, readable when events wait.
    int connectionFd() const;
    // Reads the waiting events and delivers the presses of grabbed hotkeys.
    void dispatchEvents();
    // Delivers the events that earlier calls (a key-state query's reply) already read from the
    // connection and queued, without reading or flushing it: no request reaches the server,
    // so it is cheap enough for every pass of the event loop. Events still in the connection
    // make its descriptor readable; those are dispatchEvents' part.
    void dispatchQueuedEvents();

private:
    struct Connection;
    explicit X11Keys(std::unique_ptr<Connection> connection);
    struct Grab {
        unsigned keycode = 0;
        unsigned modifiers = 0; // X modifier mask
    };
    // The key codes of a virtual key: both sides for Shift, Control and Alt.
    std::vector<unsigned> keycodesOf(int virtualKey) const;
    void releaseHeldModifiers();
    void ungrab(const Grab& g);
    // Delivers the grabbed hotkeys that a key press with this key code and X state matches.
    void deliverPress(unsigned keycode, unsigned state);

    std::unique_ptr<Connection> x_;
    bool xtest_ = false;
    std::map<int, Grab> grabs_;
    std::set<unsigned> injectedDown_; // key codes this service pressed and not yet released
    // XQueryKeymap answers, reused for 2 milliseconds: one poll reads ~40 keys.
    mutable std::array<char, 32> keymap_{};
    mutable std::chrono::steady_clock::time_point keymapAt_{};
};

// Virtual-key code to X keysym; 0 when the code has none here.
unsigned long keysymOfVirtualKey(int virtualKey);
// The other way: the virtual-key code of a keysym, 0 when it has none.
int virtualKeyOfKeysym(unsigned long keysym);

// Keys seen by the player's own window only; no hotkeys, no injection. A key pressed and
// released between two reads still reads as down once, so a quick tap is not lost.
class FocusKeys final : public KeyService {
public:
    bool isKeyDown(int virtualKey) const override;
    bool registerHotkey(int, int, int) override { return false; }
    void unregisterHotkey(int) override {}
    void setKey(int virtualKey, bool down);
    void windowKey(int virtualKey, bool down) override { setKey(virtualKey, down); }

private:
    std::array<bool, 256> down_{};
    mutable std::array<bool, 256> unread_{}; // pressed, and not read since
};

} // namespace tr

#include "platform/keys/x11/X11Keys.hpp"

#include "common/Log.hpp"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <mutex>

namespace tr {

struct X11Keys::Connection {
    ::Display* dpy = nullptr;
    ~Connection() {
        if (dpy)
            XCloseDisplay(dpy);
    }
};

namespace {

// Xlib reports protocol errors through one process-wide handler: a grab is checked by
// installing ours, syncing, and reading what it saw.
std::mutex errorMutex; // protects lastErrorCode while a checked request runs
int lastErrorCode = 0;

int recordError(::Display*, XErrorEvent* e) {
    lastErrorCode = e->error_code;
    return 0;
}

// The lock states a grab must cover: none, Caps Lock, Num Lock (Mod2), both.
constexpr unsigned kLockCombinations[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kHotkeyModifiers = ShiftMask | ControlMask | Mod1Mask;

unsigned xModifiers(int modifiers) {
    unsigned m = 0;
    if (modifiers & keymod::Alt)
        m |= Mod1Mask;
    if (modifiers & keymod::Control)
        m |= ControlMask;
    if (modifiers & keymod::Shift)
        m |= ShiftMask;
    return m;
}

} // namespace

unsigned long keysymOfVirtualKey(int vk) {
    if (vk >= '0' && vk <= '9')
        return XK_0 + static_cast<unsigned long>(vk - '0');
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + static_cast<unsigned long>(vk - 'A');
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + static_cast<unsigned long>(vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + static_cast<unsigned long>(vk - 0x70);
    switch (vk) {
    case 0x08:
        return XK_BackSpace;
    case 0x09:
        return XK_Tab;
    case 0x0D:
        return XK_Return;
    case 0x10:
    case 0xA0:
        return XK_Shift_L;
    case 0xA1:
        return XK_Shift_R;
    case 0x11:
    case 0xA2:
        return XK_Control_L;
    case 0xA3:
        return XK_Control_R;
    case 0x12:
    case 0xA4:
        return XK_Alt_L;
    case 0xA5:
        return XK_Alt_R;
    case 0x13:
        return XK_Pause;
    case 0x14:
        return XK_Caps_Lock;
    case 0x1B:
        return XK_Escape;
    case 0x20:
        return XK_space;
    case 0x21:
        return XK_Prior;
    case 0x22:
        return XK_Next;
    case 0x23:
        return XK_End;
    case 0x24:
        return XK_Home;
    case 0x25:
        return XK_Left;
    case 0x26:
        return XK_Up;
    case 0x27:
        return XK_Right;
    case 0x28:
        return XK_Down;
    case 0x2C:
        return XK_Print;
    case 0x2D:
        return XK_Insert;
    case 0x2E:
        return XK_Delete;
    case 0x5B:
        return XK_Super_L;
    case 0x5C:
        return XK_Super_R;
    case 0x5D:
        return XK_Menu;
    case 0x6A:
        return XK_KP_Multiply;
    case 0x6B:
        return XK_KP_Add;
    case 0x6D:
        return XK_KP_Subtract;
    case 0x6E:
        return XK_KP_Decimal;
    case 0x6F:
        return XK_KP_Divide;
    case 0x90:
        return XK_Num_Lock;
    case 0x91:
        return XK_Scroll_Lock;
    case 0xAD:
        return XF86XK_AudioMute;
    case 0xAE:
        return XF86XK_AudioLowerVolume;
    case 0xAF:
        return XF86XK_AudioRaiseVolume;
    case 0xB0:
        return XF86XK_AudioNext;
    case 0xB1:
        return XF86XK_AudioPrev;
    case 0xB2:
        return XF86XK_AudioStop;
    case 0xB3:
        return XF86XK_AudioPlay;
    case 0xBA:
        return XK_semicolon;
    case 0xBB:
        return XK_equal;
    case 0xBC:
        return XK_comma;
    case 0xBD:
        return XK_minus;
    case 0xBE:
        return XK_period;
    case 0xBF:
        return XK_slash;
    case 0xC0:
        return XK_grave;
    case 0xDB:
        return XK_bracketleft;
    case 0xDC:
        return XK_backslash;
    case 0xDD:
        return XK_bracketright;
    case 0xDE:
        return XK_apostrophe;
    default:
        return 0;
    }
}

int virtualKeyOfKeysym(unsigned long keysym) {
    if (keysym == 0)
        return 0;
    if (keysym >= XK_A && keysym <= XK_Z) // an upper-case letter is the same key
        keysym = XK_a + (keysym - XK_A);
    for (int vk = 1; vk < 256; ++vk)
        if (keysymOfVirtualKey(vk) == keysym)
            return vk;
    return 0;
}

std::unique_ptr<X11Keys> X11Keys::open(const char* displayName) {
    auto c = std::make_unique<Connection>();
    c->dpy = XOpenDisplay(displayName);
    if (!c->dpy) {
        logErr("No X11 display: global hotkeys, global key state and key injection are off.");
        return nullptr;
    }
    return std::unique_ptr<X11Keys>(new X11Keys(std::move(c)));
}

X11Keys::X11Keys(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {
    int event = 0, error = 0, major = 0, minor = 0;
    xtest_ = XTestQueryExtension(x_->dpy, &event, &error, &major, &minor) == True;
    if (!xtest_)
        logErr("The X server has no XTest extension: key injection is off.");
    // Without detectable auto-repeat a held key reads as release/press pairs.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x_->dpy, True, &supported);
}

X11Keys::~X11Keys() {
    for (const auto& [id, g] : grabs_)
        ungrab(g);
    XSync(x_->dpy, False);
}

std::vector<unsigned> X11Keys::keycodesOf(int vk) const {
    std::vector<unsigned> codes;
    auto add = [&](unsigned long sym) {
        if (const KeyCode k = XKeysymToKeycode(x_->dpy, sym); k != 0)
            codes.push_back(k);
    };
    switch (vk) {
    case 0x10:
        add(XK_Shift_L), add(XK_Shift_R);
        break;
    case 0x11:
        add(XK_Control_L), add(XK_Control_R);
        break;
    case 0x12:
        add(XK_Alt_L), add(XK_Alt_R);
        break;
    default:
        if (const unsigned long sym = keysymOfVirtualKey(vk))
            add(sym);
    }
    return codes;
}

bool X11Keys::isKeyDown(int vk) const {
    const auto now = std::chrono::steady_clock::now();
    if (now - keymapAt_ > std::chrono::milliseconds(2)) {
        XQueryKeymap(x_->dpy, keymap_.data());
        keymapAt_ = now;
    }
    for (unsigned k : keycodesOf(vk))
        if (k < 256 && (keymap_[k / 8] & (1 << (k % 8))))
            return true;
    return false;
}

void X11Keys::ungrab(const Grab& g) {
    const Window root = DefaultRootWindow(x_->dpy);
    for (unsigned lock : kLockCombinations)
        XUngrabKey(x_->dpy, static_cast<int>(g.keycode), g.modifiers | lock, root);
}

bool X11Keys::registerHotkey(int id, int modifiers, int vk) {
    unregisterHotkey(id);
    const unsigned long sym = keysymOfVirtualKey(vk);
    const KeyCode code = sym ? XKeysymToKeycode(x_->dpy, sym) : 0;
    if (code == 0)
        return false;
    const Grab g{code, xModifiers(modifiers)};
    const Window root = DefaultRootWindow(x_->dpy);
    int error = 0;
    {
        std::lock_guard lock(errorMutex);
        XSync(x_->dpy, False);
        lastErrorCode = 0;
        auto previous = XSetErrorHandler(recordError);
        for (unsigned lockMask : kLockCombinations)
            XGrabKey(x_->dpy, code, g.modifiers | lockMask, root, True, GrabModeAsync,
                     GrabModeAsync);
        XSync(x_->dpy, False);
        error = lastErrorCode;
        XSetErrorHandler(previous);
    }
    if (error != 0) {
        // BadAccess: another client holds the combination. Drop what we did get.
        std::lock_guard lock(errorMutex);
        auto previous = XSetErrorHandler(recordError);
        ungrab(g);
        XSync(x_->dpy, False);
        XSetErrorHandler(previous);
        return false;
    }
    grabs_[id] = g;
    return true;
}

void X11Keys::unregisterHotkey(int id) {
    auto it = grabs_.find(id);
    if (it == grabs_.end())
        return;
    ungrab(it->second);
    XSync(x_->dpy, False); // free for other programs once this returns
    grabs_.erase(it);
}

void X11Keys::releaseHeldModifiers() {
    char keys[32];
    XQueryKeymap(x_->dpy, keys);
    for (unsigned long sym : {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L,
                              XK_Alt_R, XK_Super_L, XK_Super_R, XK_ISO_Level3_Shift}) {
        const KeyCode k = XKeysymToKeycode(x_->dpy, sym);
        if (k != 0 && (keys[k / 8] & (1 << (k % 8))))
            XTestFakeKeyEvent(x_->dpy, k, False, CurrentTime);
    }
}

bool X11Keys::sendKeyEvent(int vk, bool down) {
    if (!xtest_)
        return false;
    const unsigned long sym = keysymOfVirtualKey(vk);
    const KeyCode code = sym ? XKeysymToKeycode(x_->dpy, sym) : 0;
    if (code == 0)
        return false;
    // A modifier the user holds would combine with the injected keys: release it at the first
    // press of a keystroke, before our own modifiers go down.
    if (down && injectedDown_.empty())
        releaseHeldModifiers();
    if (down)
        injectedDown_.insert(code);
    else
        injectedDown_.erase(code);
    XTestFakeKeyEvent(x_->dpy, code, down ? True : False, CurrentTime);
    XFlush(x_->dpy);
    keymapAt_ = {};
    return true;
}

bool X11Keys::canSendKey(int vk) const {
    const unsigned long sym = keysymOfVirtualKey(vk);
    return xtest_ && sym != 0 && XKeysymToKeycode(x_->dpy, sym) != 0;
}

std::string X11Keys::layoutCharacter(int vk) const {
    const unsigned long sym = keysymOfVirtualKey(vk);
    const KeyCode code = sym ? XKeysymToKeycode(x_->dpy, sym) : 0;
    if (code == 0)
        return {};
    // What the key types with no modifier and no lock on, as the layout maps it.
    XKeyEvent e{};
    e.type = KeyPress;
    e.display = x_->dpy;
    e.keycode = code;
    e.state = 0;
    char text[8] = {};
    KeySym typed = 0;
    const int n = XLookupString(&e, text, sizeof text, &typed, nullptr);
    if (n != 1 || static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F)
        return {};
    return std::string(1, text[0]);
}

int X11Keys::virtualKeyOfKeycode(unsigned keycode) const {
    if (keycode < 8 || keycode > 255)
        return 0;
    // The key as it is without Shift (Shift+1 is the key "1"); a keypad key without Num Lock
    // is named at its second level (KP_Insert is the key "Numpad 0").
    for (unsigned level : {0u, 1u}) {
        const KeySym sym =
            XkbKeycodeToKeysym(x_->dpy, static_cast<KeyCode>(keycode), 0, static_cast<int>(level));
        if (const int vk = virtualKeyOfKeysym(sym))
            return vk;
    }
    return 0;
}

int X11Keys::connectionFd() const {
    return ConnectionNumber(x_->dpy);
}

void X11Keys::deliverPress(unsigned keycode, unsigned state) {
    const unsigned mods = state & kHotkeyModifiers;
    // A hotkey's action may change the grabs (the exit ungrabs every key): pick the ids first.
    std::vector<int> ids;
    for (const auto& [id, g] : grabs_)
        if (g.keycode == keycode && g.modifiers == mods)
            ids.push_back(id);
    for (int id : ids)
        if (grabs_.count(id) != 0)
            deliverHotkey(id);
}

void X11Keys::dispatchEvents() {
    while (XPending(x_->dpy) > 0) {
        XEvent e;
        XNextEvent(x_->dpy, &e);
        if (e.type == KeyPress)
            deliverPress(e.xkey.keycode, e.xkey.state);
    }
}

void X11Keys::dispatchQueuedEvents() {
    // XQLength reads the queue's length and XNextEvent takes from the queue, neither touching
    // the connection while the queue holds an event.
    while (XQLength(x_->dpy) > 0) {
        XEvent e;
        XNextEvent(x_->dpy, &e);
        if (e.type == KeyPress)
            deliverPress(e.xkey.keycode, e.xkey.state);
    }
}

bool FocusKeys::isKeyDown(int vk) const {
    if (vk < 0 || vk >= 256)
        return false;
    const size_t i = static_cast<size_t>(vk);
    const bool down = down_[i] || unread_[i];
    unread_[i] = false;
    return down;
}

void FocusKeys::setKey(int vk, bool down) {
    if (vk < 0 || vk >= 256)
        return;
    const size_t i = static_cast<size_t>(vk);
    if (down && !down_[i])
        unread_[i] = true;
    down_[i] = down;
}

} // namespace tr

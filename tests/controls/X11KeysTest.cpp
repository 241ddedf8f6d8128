// The X11 key backend against a real X server: an Xvfb started by the test on a display of its
// own. Skipped where Xvfb is not installed.

#include "platform/keys/x11/X11Keys.hpp"
#include "app/App.hpp"
#include "common/Log.hpp"
#include "input/Hotkeys.hpp"
#include "input/Lifecycle.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"
#include "support/XServer.hpp"
#include "ui/Commands.hpp"
#include "ui/RecordingWindow.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tr {
namespace {

constexpr int kShift = 0x10, kControl = 0x11, kCapsLock = 0x14;

// The X server applies another connection's events in its own time: wait (up to 2 s) for the
// global key state to read `down`, then report what it reads.
bool keyStateBecomes(const KeyService& keys, int key, bool down) {
    for (int i = 0; i < 400 && keys.isKeyDown(key) != down; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return keys.isKeyDown(key);
}

class X11KeysTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new test::XServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->running())
            GTEST_SKIP() << "no Xvfb";
        keys = X11Keys::open(server->display());
        other = X11Keys::open(server->display());
        ASSERT_TRUE(keys && other);
    }
    // Lets `keys` read its connection until `done` holds (at most 5 s).
    template <typename F> bool dispatchUntil(F done, int rounds = 500) {
        for (int i = 0; i < rounds && !done(); ++i) {
            pollfd p{keys->connectionFd(), POLLIN, 0};
            ::poll(&p, 1, 10);
            keys->dispatchEvents();
        }
        return done();
    }
    void tap(X11Keys& k, int vk) {
        k.sendKeyEvent(vk, true);
        k.sendKeyEvent(vk, false);
    }

    static test::XServer* server;
    std::unique_ptr<X11Keys> keys, other;
};
test::XServer* X11KeysTest::server = nullptr;

TEST(X11KeyMap, VirtualKeysMapToKeysyms) {
    EXPECT_EQ(keysymOfVirtualKey('A'), static_cast<unsigned long>(XK_a));
    EXPECT_EQ(keysymOfVirtualKey('7'), static_cast<unsigned long>(XK_7));
    EXPECT_EQ(keysymOfVirtualKey(0x70), static_cast<unsigned long>(XK_F1));
    EXPECT_EQ(keysymOfVirtualKey(0x7B), static_cast<unsigned long>(XK_F12));
    EXPECT_EQ(keysymOfVirtualKey(0x65), static_cast<unsigned long>(XK_KP_5));
    EXPECT_EQ(keysymOfVirtualKey(0xBB), static_cast<unsigned long>(XK_equal));
    EXPECT_EQ(keysymOfVirtualKey(0x0D), static_cast<unsigned long>(XK_Return));
    EXPECT_EQ(keysymOfVirtualKey(0xFF), 0u);
}

TEST(X11KeysOpen, WithoutADisplayReportsOneLineAndStepsAside) {
    std::vector<std::string> lines;
    setLogSink([&](bool err, std::string_view l) {
        if (err)
            lines.emplace_back(l);
    });
    EXPECT_EQ(X11Keys::open(":4321"), nullptr);
    setLogSink({});
    EXPECT_EQ(lines.size(), 1u);
}

TEST(FocusKeys, AQuickTapBetweenTwoReadsReadsDownOnce) {
    FocusKeys keys;
    keys.setKey('R', true);
    keys.setKey('R', false); // released before the next poll
    EXPECT_TRUE(keys.isKeyDown('R'));
    EXPECT_FALSE(keys.isKeyDown('R'));
    keys.setKey(kShift, true); // held: down on every read
    EXPECT_TRUE(keys.isKeyDown(kShift));
    EXPECT_TRUE(keys.isKeyDown(kShift));
    keys.setKey(kShift, false);
    EXPECT_FALSE(keys.isKeyDown(kShift));
    EXPECT_FALSE(keys.registerHotkey(1, keymod::Control, 'J'));
    EXPECT_FALSE(keys.sendKeyEvent('J', true));
}

TEST_F(X11KeysTest, InjectedKeysShowInTheGlobalKeyState) {
    EXPECT_FALSE(keyStateBecomes(*keys, 'Q', false));
    ASSERT_TRUE(other->sendKeyEvent('Q', true));
    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // past the keymap reuse
    EXPECT_TRUE(keyStateBecomes(*keys, 'Q', true));
    EXPECT_FALSE(keyStateBecomes(*keys, 'W', false));
    other->sendKeyEvent('Q', false);
    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // past the keymap reuse
    EXPECT_FALSE(keyStateBecomes(*keys, 'Q', false));
}

TEST_F(X11KeysTest, InjectionReleasesHeldModifiersFirst) {
    other->sendKeyEvent(kShift, true); // as if the user held Shift
    EXPECT_TRUE(keyStateBecomes(*keys, kShift, true));
    // A keystroke of our own: its first press lets go of the held Shift; the modifiers it
    // presses itself stay down until it releases them.
    // The server applies one connection's events in order: once a later one shows, the earlier
    // ones have been applied too.
    keys->sendKeyEvent(kControl, true);
    ASSERT_TRUE(keyStateBecomes(*keys, kControl, true));
    EXPECT_FALSE(keys->isKeyDown(kShift));
    keys->sendKeyEvent('S', true);
    ASSERT_TRUE(keyStateBecomes(*keys, 'S', true));
    EXPECT_TRUE(keys->isKeyDown(kControl));
    keys->sendKeyEvent('S', false);
    keys->sendKeyEvent(kControl, false);
    other->sendKeyEvent(kShift, false);
}

TEST_F(X11KeysTest, HotkeysArriveWithEitherLockOnAndATakenOneIsRefused) {
    std::vector<int> fired;
    keys->setHotkeyHandler([&](int id) { fired.push_back(id); });
    ASSERT_TRUE(keys->registerHotkey(7, keymod::Control | keymod::Shift, 'J'));
    // Another program holding the combination: BadAccess, refused.
    EXPECT_FALSE(other->registerHotkey(1, keymod::Control | keymod::Shift, 'J'));
    EXPECT_TRUE(other->registerHotkey(2, keymod::Control | keymod::Shift, 'K'));

    auto chord = [&] {
        other->sendKeyEvent(kControl, true);
        other->sendKeyEvent(kShift, true);
        tap(*other, 'J');
        other->sendKeyEvent(kShift, false);
        other->sendKeyEvent(kControl, false);
    };
    chord();
    ASSERT_TRUE(dispatchUntil([&] { return fired.size() == 1; }));
    EXPECT_EQ(fired[0], 7);

    tap(*other, kCapsLock); // Caps Lock on
    chord();
    ASSERT_TRUE(dispatchUntil([&] { return fired.size() == 2; }));
    tap(*other, kCapsLock);

    tap(*other, 'J'); // without the modifiers: not the hotkey
    keys->unregisterHotkey(7);
    chord();
    dispatchUntil([] { return false; }, 30); // read for a while: nothing more arrives
    EXPECT_EQ(fired.size(), 2u);
}

// A window of its own that has the keyboard focus, as a game would: it reads what reaches it.
class FocusedWindow {
public:
    explicit FocusedWindow(const char* display) : dpy_(XOpenDisplay(display)) {
        win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(dpy_, win_, KeyPressMask | KeyReleaseMask | FocusChangeMask);
        XMapRaised(dpy_, win_);
        XSync(dpy_, False);
        for (int i = 0; i < 200; ++i) { // mapping is asynchronous: focus once it is viewable
            XWindowAttributes a;
            XGetWindowAttributes(dpy_, win_, &a);
            if (a.map_state == IsViewable)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
        XSync(dpy_, False);
    }
    ~FocusedWindow() { XCloseDisplay(dpy_); }
    struct Key {
        unsigned long keysym;
        bool down;
        unsigned long time; // server milliseconds
    };
    // The key events that arrived within `ms`.
    std::vector<Key> keysWithin(int ms) {
        std::vector<Key> keys;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(dpy_) > 0) {
                XEvent e;
                XNextEvent(dpy_, &e);
                if (e.type == KeyPress || e.type == KeyRelease)
                    keys.push_back({XLookupKeysym(&e.xkey, 0), e.type == KeyPress, e.xkey.time});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return keys;
    }

private:
    ::Display* dpy_;
    Window win_ = 0;
};

// The player's hotkeys grabbed from its bindings on the server, pressed by another client.
class X11HotkeysTest : public X11KeysTest {
protected:
    void SetUp() override {
        X11KeysTest::SetUp();
        if (IsSkipped())
            return;
        app.paths.dataFolder = dir.str();
        app.input.keys = keys.get();
        ctx.emplace(WindowContext{app, window, *keys});
        keys->setHotkeyHandler([this](int id) { hotkeyCommand(*ctx, id); });
    }
    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 5u};
    test::RecordingWindow window;
    std::optional<WindowContext> ctx;
};

TEST_F(X11HotkeysTest, ABoundHotkeyRunsItsActionAndATakenOneLeavesTheOthersWorking) {
    auto& b = app.input.bindings;
    b[11] = {0x55, true, true, false, -1, -1}; // Ctrl+Alt+U: volume up
    b[0] = {0x4E, true, true, false, -1, -1};  // Ctrl+Alt+N, held by another program
    b[10] = {0x54, true, true, false, 3, -1};  // the toggle's key fields are never grabbed
    ASSERT_TRUE(other->registerHotkey(1, keymod::Control | keymod::Alt, 0x4E));
    std::vector<std::string> errors;
    setLogSink([&](bool err, std::string_view line) {
        if (err)
            errors.emplace_back(line);
    });
    registerGlobalHotkeys(app);
    setLogSink({});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Ctrl+Alt+N of \"Next Song\" is taken"), std::string::npos);
    // The toggle's combination is free for others; Ctrl+Shift+J is the player's.
    EXPECT_TRUE(other->registerHotkey(2, keymod::Control | keymod::Alt, 0x54));
    EXPECT_FALSE(other->registerHotkey(3, keymod::Control | keymod::Shift, 0x4A));

    const float before = app.settings.volumeLevel;
    other->sendKeyEvent(kControl, true);
    other->sendKeyEvent(0x12, true);
    tap(*other, 0x55);
    other->sendKeyEvent(0x12, false);
    other->sendKeyEvent(kControl, false);
    ASSERT_TRUE(dispatchUntil([&] { return app.display.events.volumeUpLatch; }));
    EXPECT_GT(app.settings.volumeLevel, before);

    // The exit hotkey saves and lets go of every key while its own press is being delivered.
    b[9] = {0x51, true, true, false, -1, -1}; // Ctrl+Alt+Q: quit
    reregisterGlobalHotkeys(app);
    other->sendKeyEvent(kControl, true);
    other->sendKeyEvent(0x12, true);
    tap(*other, 0x51);
    other->sendKeyEvent(0x12, false);
    other->sendKeyEvent(kControl, false);
    ASSERT_TRUE(dispatchUntil([&] { return window.quits == 1; }));
    EXPECT_TRUE(app.stateSaved);
    EXPECT_TRUE(other->registerHotkey(4, keymod::Control | keymod::Alt, 0x55));
    EXPECT_TRUE(other->registerHotkey(5, keymod::Control | keymod::Alt, 0x51));
}

TEST_F(X11HotkeysTest, AKeyBindReachesTheFocusedWindowInOrderWithTheKeyHeldFiftyMs) {
    FocusedWindow game(server->display());
    game.keysWithin(50);                                        // whatever focusing brought
    app.input.bindings[16] = {0x53, true, false, true, -1, -1}; // Ctrl+Shift+S
    injectKeyBind(app, 16);
    const auto got = game.keysWithin(300);
    ASSERT_EQ(got.size(), 6u);
    const std::pair<unsigned long, bool> order[] = {{XK_Control_L, true}, {XK_Shift_L, true},
                                                    {XK_s, true},         {XK_s, false},
                                                    {XK_Shift_L, false},  {XK_Control_L, false}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(got[i].keysym, order[i].first) << i;
        EXPECT_EQ(got[i].down, order[i].second) << i;
    }
    EXPECT_GE(got[3].time - got[2].time, 50u);
    // Nothing stays down.
    for (int vk : {kControl, kShift, 0x53})
        EXPECT_FALSE(keyStateBecomes(*other, vk, false));
}

TEST_F(X11KeysTest, TheLayoutNamesKeysAndACapturedKeyCodeIsItsUnshiftedKey) {
    EXPECT_EQ(keyName(0x6A, keys.get()), "*"); // the keypad's Multiply types "*"
    EXPECT_EQ(keyName(0x6A), "Multiply");      // without a layout, the fixed name
    EXPECT_EQ(keyName(0xBB, keys.get()), "+"); // past 0x7E the layout is not asked
    EXPECT_EQ(keyName(0x60, keys.get()), "Numpad 0");
    ::Display* d = XOpenDisplay(server->display());
    auto code = [&](unsigned long sym) { return unsigned(XKeysymToKeycode(d, sym)); };
    EXPECT_EQ(keys->virtualKeyOfKeycode(code(XK_1)), 0x31); // Shift+1 is the key "1"
    EXPECT_EQ(keys->virtualKeyOfKeycode(code(XK_F5)), 116);
    EXPECT_EQ(keys->virtualKeyOfKeycode(code(XK_a)), 0x41);
    EXPECT_EQ(keys->virtualKeyOfKeycode(code(XK_KP_Insert)), 0x60);
    EXPECT_EQ(keys->virtualKeyOfKeycode(code(XK_Shift_L)), 0x10);
    EXPECT_EQ(keys->virtualKeyOfKeycode(3), 0);
    XCloseDisplay(d);
    EXPECT_TRUE(keys->canSendKey(0x41));
    EXPECT_FALSE(keys->canSendKey(0xFF));
}

} // namespace
} // namespace tr

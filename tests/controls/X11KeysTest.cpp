// The X11 key backend against a real X server: an Xvfb started by the test on a display of its
// own. Skipped where Xvfb is not installed.

#include "platform/keys/x11/X11Keys.hpp"
#include "common/Log.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

class XServer {
public:
    XServer() {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        for (int n = 90 + getpid() % 100; n < 400; ++n) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            display_ = ":" + std::to_string(n);
            pid_ = fork();
            if (pid_ == 0) {
                // -noreset: the server would otherwise reset whenever its last client leaves,
                // refusing the next test's connections meanwhile.
                execl("/usr/bin/Xvfb", "Xvfb", display_.c_str(), "-nolisten", "tcp", "-noreset",
                      "-screen", "0", "640x480x24", static_cast<char*>(nullptr));
                _exit(127);
            }
            // The socket appears before the server takes connections: wait for one to succeed
            // (quietly: each refused try would write a line).
            setLogSink([](bool, std::string_view) {});
            for (int i = 0; i < 1000; ++i) {
                if (X11Keys::open(display_.c_str())) {
                    setLogSink({});
                    return;
                }
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) { // display taken meanwhile
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            setLogSink({});
            stop();
        }
    }
    ~XServer() { stop(); }
    bool running() const { return pid_ > 0; }
    const char* display() const { return display_.c_str(); }

private:
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    std::string display_;
    pid_t pid_ = -1;
};

class X11KeysTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new XServer; }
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

    static XServer* server;
    std::unique_ptr<X11Keys> keys, other;
};
XServer* X11KeysTest::server = nullptr;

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

} // namespace
} // namespace tr

// What the 100 ms timer 2 costs the player in global key reads, on an Xvfb of its own: the
// volume-latch check reads Control and the main keyboard's plus and minus keys while a latch
// is set (after a volume hotkey), and nothing while none is. Printed as a share of one core at
// ten ticks a second, against the reference of one XSync round trip per tick.
// Target: well under 0.1 % of a core with a latch set (the whole player stays under 1.5 %).

#include "app/App.hpp"
#include "platform/keys/x11/X11Keys.hpp"
#include "platform/ui/UiService.hpp"
#include "support/XServer.hpp"
#include "ui/Commands.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace tr;

namespace {

struct NoWindow final : public WindowControl {
    void invalidate(PixelRect) override {}
    void invalidateAll() override {}
    void startTimer(int, int) override {}
    void stopTimer(int) override {}
    bool isBorderless() const override { return false; }
    void toggleBorderless() override {}
    void quit() override {}
    void openWindow(OptionWindow) override {}
};

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds of `ticks` calls of `tick`, spaced as the timer spaces them (so that the keymap
// read is never reused from the tick before).
template <typename F> double perTick(int ticks, F tick) {
    double total = 0;
    for (int i = 0; i < ticks; ++i) {
        const double start = cpuSeconds();
        tick();
        total += cpuSeconds() - start;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return total / ticks;
}

} // namespace

int main() {
    test::XServer server;
    if (!server.running()) {
        std::printf("no Xvfb: skipped\n");
        return 0;
    }
    std::unique_ptr<X11Keys> keys = X11Keys::open(server.display());
    ::Display* reference = XOpenDisplay(server.display());
    RecordingUi ui;
    App app(ui, "/tmp");
    NoWindow window;
    WindowContext ctx{app, window, *keys};
    constexpr int kTicks = 2000;

    const double idle = perTick(kTicks, [&] { timerTick(ctx, kTimerLatches); });
    const double latched = perTick(kTicks, [&] {
        app.display.events.volumeUpLatch = true; // as after every volume hotkey
        timerTick(ctx, kTimerLatches);
    });
    const double sync = perTick(kTicks, [&] { XSync(reference, False); });
    XCloseDisplay(reference);

    auto share = [](double seconds) { return seconds * 10 * 100; }; // 10 ticks/s, in %
    std::printf("timer 2, no latch set: %.2f us a tick, %.5f %% of one core\n", idle * 1e6,
                share(idle));
    std::printf("timer 2, a latch set:  %.2f us a tick, %.5f %% of one core\n", latched * 1e6,
                share(latched));
    std::printf("reference, one XSync:  %.2f us a tick, %.5f %% of one core; "
                "latched tick / reference = %.2f\n",
                sync * 1e6, share(sync), latched / sync);
    return 0;
}

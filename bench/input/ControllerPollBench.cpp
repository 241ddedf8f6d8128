// The cost of the game controllers' 30 ms tick (plug events, then the poll of every open pad)
// as a share of one core, with no pad and with one pad (an SDL virtual joystick behind the real
// SDL backend), every one of the 30 actions bound to a button and a trigger so that each tick
// reads the most it can.
//
// Two measures for each: the thread's CPU time over a tight run of ticks, divided by the 30 ms
// the tick has; and the whole process's CPU over some seconds of ticks at the real 30 ms
// period, which also counts threads SDL runs of its own, less the same paced run without a pad
// service (the cost of waking every 30 ms, which the player's timer pays anyway). The reference
// is the player's budget for everything with its window shown: 1.5 % of one core.
//
// Usage: bench_input_controller_poll [seconds]   (default 5 per measure)

#include "app/App.hpp"
#include "input/Controllers.hpp"
#include "input/Lifecycle.hpp"
#include "platform/pads/sdl/SdlPads.hpp"
#include "platform/ui/UiService.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <time.h>

namespace {

constexpr double kTickSeconds = 0.030;
constexpr double kBudget = 0.015; // of one core

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Result {
    double tightShare; // this thread, ticks back to back
    double paced;      // the process, ticks every 30 ms
};

Result measure(tr::App& app, tr::RecordingUi& ui, double seconds) {
    auto tick = [&] {
        tr::handleControllerEvents(app);
        tr::pollControllers(app);
        ui.runPosted();
    };
    const int tightTicks = 20000;
    const double t0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < tightTicks; ++i)
        tick();
    const double perTick = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0) / tightTicks;

    const int pacedTicks = int(seconds / kTickSeconds);
    const double p0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    auto next = std::chrono::steady_clock::now();
    const auto start = next;
    for (int i = 0; i < pacedTicks; ++i) {
        next += std::chrono::milliseconds(30);
        std::this_thread::sleep_until(next);
        tick();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return Result{perTick / kTickSeconds, (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0) / wall};
}

void print(const char* what, const Result& r, const Result& idle) {
    std::printf("%-28s tight: %8.4f %% of a core (%.2f us a tick), %6.3f x budget\n", what,
                r.tightShare * 100.0, r.tightShare * kTickSeconds * 1e6, r.tightShare / kBudget);
    const double paced = r.paced - idle.paced;
    std::printf("%-28s paced: %8.4f %% of a core (process, over the wake-ups), %6.3f x budget\n",
                "", paced * 100.0, paced / kBudget);
}

int attachVirtualPad() {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = "Bench Pad";
    return SDL_JoystickAttachVirtualEx(&d);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("controller-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    tr::RecordingUi ui;
    tr::App app(ui, dir.string(), 1u);
    app.paths.dataFolder = dir.string();
    const Result idle = measure(app, ui, seconds); // no pad service: the ticks' own wake-ups
    std::unique_ptr<tr::PadService> pads = tr::makeSdlPads();
    app.input.pads = pads.get();
    for (int a = 0; a < tr::kBindingCount; ++a) {
        app.input.bindings[size_t(a)].gameControllerButton = a % 21;
        app.input.bindings[size_t(a)].gameControllerTrigger = 4 + a % 2;
    }

    tr::openControllers(app);
    const Result none = measure(app, ui, seconds);

    // The bench holds the joystick subsystem, as the virtual pad lives in it.
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    const int device = attachVirtualPad();
    if (device < 0) {
        std::fprintf(stderr, "No virtual joystick: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Joystick* held = SDL_JoystickOpen(device);
    tr::closeControllers(app);
    tr::openControllers(app);
    if (tr::connectedControllerNames(app).size() != 1) {
        std::fprintf(stderr, "The virtual pad did not open\n");
        return 1;
    }
    const Result one = measure(app, ui, seconds);

    std::printf("%-28s paced: %8.4f %% of a core (process)\n", "wake-ups alone",
                idle.paced * 100.0);
    print("no pad", none, idle);
    print("one pad, 30 actions bound", one, idle);
    std::printf("one pad / no pad (tight): %.2f\n",
                none.tightShare > 0 ? one.tightShare / none.tightShare : 0.0);

    tr::closeControllers(app);
    SDL_JoystickClose(held);
    SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    std::filesystem::remove_all(dir);
    return 0;
}

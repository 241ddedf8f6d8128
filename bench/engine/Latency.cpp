// From "create and play" to the first non-silent mixed sample, per kind, on the manual output
// pulled in 256-frame blocks (a device adds its own buffer on top).   bench_engine_latency

#include "engine/Fixtures.hpp"
#include "support/TempDir.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tr::engine;
using namespace tr::test;
using Clock = std::chrono::steady_clock;

namespace {

double firstSoundMs(AudioEngine& engine, const std::function<Handle()>& open) {
    auto start = Clock::now();
    Handle h = open();
    if (!h)
        return -1;
    engine.play(h);
    std::vector<float> buf(256 * 2);
    double ms = -1;
    for (int i = 0; i < 2000 && ms < 0; ++i) {
        engine.pull(buf.data(), 256);
        if (std::any_of(buf.begin(), buf.end(), [](float x) { return std::abs(x) > 1e-4f; }))
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    engine.release(h);
    return ms;
}

void report(const char* kind, double limit, const std::vector<double>& runs) {
    std::vector<double> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    std::printf("%-6s median %.1f ms, worst %.1f ms (target < %.0f ms, ratio %.2f)\n", kind, median,
                sorted.back(), limit, median / limit);
}

} // namespace

int main() {
    TempDir dir;
    std::string mp3 = (dir.path() / "a.mp3").string();
    encodeSignal(mp3, "0.5*sin(2*PI*440*t)", 30.0, "-c:a libmp3lame -b:a 192k");
    std::string mid = (dir.path() / "a.mid").string();
    writeBytes(mid, makeMidiFile({{0, 480 * 8, 69}}));
    std::string mod = (dir.path() / "a.mod").string();
    writeBytes(mod, makeProTrackerModule(64));

    AudioEngine engine{EngineOptions{EngineOptions::Output::Manual}};
    engine.setDefaultSoundfont(engine.openSoundfont(kTimSoundfont)); // loaded beforehand
    std::vector<double> file, module, midi;
    for (int i = 0; i < 9; ++i) {
        file.push_back(firstSoundMs(engine, [&] { return engine.createFileStream(mp3); }));
        module.push_back(firstSoundMs(engine, [&] { return engine.createModuleStream(mod); }));
        midi.push_back(firstSoundMs(engine, [&] { return engine.createMidiStream(mid); }));
    }
    report("file", 30, file);
    report("module", 30, module);
    report("midi", 60, midi);
    return 0;
}

// Soundfont banks in memory: what one bank costs in the engine against bare FluidSynth loading
// the same file once, and what a second name (a link), a copy, a MIDI stream and its spare synth
// add on top. A bank reached through several names or copies must be in memory once.
//
// Then a long rotation over a folder of three soundfonts laid out like Debian's system one (the
// bank, TimGM6mb and default-GM.sf2, a link to the bank), the way the player uses the engine: a
// new MIDI stream every song with the soundfont drawn for it, the pair of the song before
// released, the next draw's synth built ahead. Resident memory is read with the allocator's own
// figures (bytes in use, bytes it holds free), to tell what is cached from what is fragmented.
//
//   bench_soundfont_memory [SF2 [CHANGES]]   (default: FluidR3_GM.sf2 where Debian puts it, else
//                                             TimGM6mb; TR_BENCH_SF2 names one too; 600 changes)

#include "engine/Engine.hpp"
#include "engine/Fixtures.hpp"
#include "support/TempDir.hpp"

#include <fluidsynth.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tr::engine;
using namespace tr::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double residentMb() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The peer: FluidSynth alone, one synth loading the file once.
double bareFluidSynthMb(const std::string& sf2, double& ms) {
    const double before = residentMb();
    auto t0 = Clock::now();
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_synth_sfload(synth, sf2.c_str(), 1);
    ms = msSince(t0);
    const double grown = residentMb() - before;
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return grown;
}

std::string defaultSoundfont() {
    if (const char* env = std::getenv("TR_BENCH_SF2"); env && *env)
        return env;
    const char* fluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    return fs::exists(fluid) ? fluid : kTimSoundfont;
}

struct HeapReading {
    double residentMb, inUseMb, heldFreeMb, mappedMb;
};

HeapReading heap() {
    HeapReading r{};
    r.residentMb = residentMb(); // trims first
    const struct mallinfo2 m = mallinfo2();
    r.inUseMb = double(m.uordblks) / (1024.0 * 1024.0);
    r.heldFreeMb = double(m.fordblks) / (1024.0 * 1024.0);
    r.mappedMb = double(m.hblkhd) / (1024.0 * 1024.0);
    return r;
}

// The player's pattern on the engine: `changes` MIDI songs, each with a soundfont drawn from the
// three names (every name a bank handle opened once, as the player keeps them), the song before
// released once the next one plays, and a spare synth built for the next draw.
void rotationRun(const std::string& sf2, const fs::path& dir, const std::string& mid, int changes) {
    const fs::path folder = dir / "fonts";
    fs::create_directories(folder);
    fs::create_symlink(fs::absolute(sf2), folder / "FluidR3_GM.sf2");
    fs::create_symlink(kTimSoundfont, folder / "TimGM6mb.sf2");
    fs::create_symlink(folder / "FluidR3_GM.sf2", folder / "default-GM.sf2");
    AudioEngine engine{EngineOptions{EngineOptions::Output::Manual}};
    const HeapReading start = heap();
    std::vector<Handle> fonts;
    for (const char* name : {"FluidR3_GM.sf2", "TimGM6mb.sf2", "default-GM.sf2"})
        fonts.push_back(engine.openSoundfont((folder / name).string()));
    engine.setDefaultSoundfont(fonts[1]);
    std::mt19937 draw(7);
    std::uniform_int_distribution<int> pick(0, 2);
    std::vector<float> out(4410 * 2);
    Handle playing = 0;
    int next = pick(draw);
    std::printf("  %d MIDI songs rotating over the bank, TimGM6mb and a link to the bank "
                "(MB: resident / heap in use / heap held free / mapped blocks):\n   ",
                changes);
    std::vector<HeapReading> readings;
    for (int i = 1; i <= changes; ++i) {
        Handle song = engine.createMidiStream(mid, false, fonts[size_t(next)]);
        engine.play(song);
        next = pick(draw);
        engine.prepareSoundfont(fonts[size_t(next)]);
        for (int k = 0; k < 3; ++k)
            engine.pull(out.data(), 4410);
        if (playing)
            engine.release(playing);
        playing = song;
        engine.pull(out.data(), 4410); // the song before ramps out and is let go
        if (i % (changes / 6) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // frees in flight
            readings.push_back(heap());
            const HeapReading& r = readings.back();
            std::printf(" %.0f/%.0f/%.0f/%.0f", r.residentMb - start.residentMb,
                        r.inUseMb - start.inUseMb, r.heldFreeMb, r.mappedMb);
            std::fflush(stdout);
        }
    }
    const HeapReading& half = readings[readings.size() / 2 - 1];
    const HeapReading& end = readings.back();
    std::printf("\n  growth over the second half: resident %+.1f MB, heap in use %+.1f MB (goal "
                "< 5 MB: %s); banks in memory %d (two files)\n",
                end.residentMb - half.residentMb, end.inUseMb - half.inUseMb,
                end.residentMb - half.residentMb < 5.0 ? "met" : "MISSED",
                engine.loadedSoundfontCount());
    engine.release(playing);
    for (Handle h : fonts)
        engine.release(h);
}

} // namespace

int main(int argc, char** argv) {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    const std::string sf2 = argc > 1 ? argv[1] : defaultSoundfont();
    if (!fs::exists(sf2)) {
        std::fprintf(stderr, "no soundfont at %s\n", sf2.c_str());
        return 1;
    }
    TempDir dir;
    const fs::path link = dir.path() / "default-GM.sf2";
    const fs::path copy = dir.path() / "copy.sf2";
    fs::create_symlink(fs::absolute(sf2), link);
    fs::copy_file(sf2, copy);
    const std::string mid = (dir.path() / "a.mid").string();
    writeBytes(mid, makeMidiFile({{0, 480 * 8, 69}}));
    const double fileMb = double(fs::file_size(sf2)) / (1024.0 * 1024.0);
    std::printf("soundfont %s (%.1f MB)\n", sf2.c_str(), fileMb);

    double peerMs = 0;
    const double peer = bareFluidSynthMb(sf2, peerMs);
    std::printf("  peer: bare FluidSynth, one synth loading it once: +%.1f MB in %.0f ms\n", peer,
                peerMs);

    AudioEngine engine{EngineOptions{EngineOptions::Output::Manual}};
    const double start = residentMb();
    auto t0 = Clock::now();
    Handle real = engine.openSoundfont(sf2);
    const double openMs = msSince(t0);
    const double one = residentMb() - start;
    t0 = Clock::now();
    Handle viaLink = engine.openSoundfont(link.string());
    const double linkMs = msSince(t0);
    const double withLink = residentMb() - start;
    t0 = Clock::now();
    Handle viaCopy = engine.openSoundfont(copy.string());
    const double copyMs = msSince(t0);
    const double withCopy = residentMb() - start;
    std::printf("  ours: the bank +%.1f MB in %.0f ms (ratio to the peer %.2f, goal <= 1.10)\n",
                one, openMs, one / std::max(peer, 0.1));
    std::printf("        its link +%.1f MB in %.0f ms, a copy +%.1f MB in %.0f ms "
                "(goal: +0, one bank)\n",
                withLink - one, linkMs, withCopy - withLink, copyMs);
    std::printf("        banks in memory: %d (goal 1)\n", engine.loadedSoundfontCount());
    if (!real || !viaLink || !viaCopy)
        std::printf("        (a handle failed: %u %u %u)\n", real, viaLink, viaCopy);

    engine.setDefaultSoundfont(real);
    const double beforeStream = residentMb();
    t0 = Clock::now();
    Handle song = engine.createMidiStream(mid);
    const double streamMs = msSince(t0);
    const double streamMb = residentMb() - beforeStream;
    std::printf("  a MIDI stream with its synth: +%.1f MB in %.0f ms (and the spare synth built "
                "beside it for the next one)\n",
                streamMb, streamMs);
    engine.release(song);
    engine.release(real);
    engine.release(viaLink);
    engine.release(viaCopy);
    std::vector<float> out(4410 * 2);
    engine.pull(out.data(), 4410); // the released stream ramps out and is let go
    for (int i = 0; i < 300 && engine.loadedSoundfontCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // synths are freed on a worker
    std::printf("  after releasing everything: %+.1f MB from the engine's start, banks %d\n",
                residentMb() - start, engine.loadedSoundfontCount());
    rotationRun(sf2, dir.path(), mid, argc > 2 ? std::max(60, std::atoi(argv[2])) : 600);
    return 0;
}

// Song changes on the manual output: how long changeSong holds the user-interface thread for
// each kind (MIDI with its soundfont rotation), against the bare engine's create-and-play of
// the same file; then 1,000 changes with 100 ms fades, for resident memory and open streams.

#include "app/App.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/PlayerFixture.hpp"
#include "engine/Fixtures.hpp"
#include "audio/Slots.hpp"
#include "common/Log.hpp"
#include "library/Lifecycle.hpp"
#include "stations/Sequencer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tr;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Bench {
    RecordingUi ui;
    test::TempDir data;
    test::VirtualClock clock;
    std::unique_ptr<App> app;

    explicit Bench(const std::string& soundfontFolder, int fadeMs) {
        app = std::make_unique<App>(ui, data.str(), 99u);
        app->paths.dataFolder = data.str();
        app->paths.soundFontDirectoryPath = soundfontFolder;
        app->settings.FADE_DURATION_MS = fadeMs;
        app->settings.songPlayDurationMin = 3;
        app->settings.songPlayDurationMax = 4;
        app->settings.directoryPaths = {test::media().folder.string()};
        app->audio.engineOptions.output = engine::EngineOptions::Output::Manual;
        app->audio.sleep = [this](int ms) { clock.sleepMs(ms); };
        Library lib;
        for (const std::string& path : {test::media().mp3, test::media().flac, test::media().m4a,
                                        test::media().midi, test::media().module}) {
            Playlist p;
            Song s;
            s.songPath = path;
            std::string ext = fs::path(path).extension().string();
            s.musicType = musicTypeForExtension(ext).value_or(MusicType::Mp3);
            p.songs.push_back(s);
            p.songTotal = 1;
            lib.push_back(p);
        }
        app->library.playlists = lib;
        recountLibrary(*app);
        startAudio(*app);
        findSoundfonts(*app);
        pickInitialSoundfont(*app);
        // The first song's fade-in measures on this thread: pull while it sleeps.
        app->audio.sleep = [this](int ms) {
            if (std::this_thread::get_id() == mainThread)
                pull(ms);
            else
                clock.sleepMs(ms);
        };
        startPlayback(*app);
    }
    ~Bench() {
        clock.stop();
        app.reset();
    }
    void pull(int ms) {
        std::vector<float> out(std::size_t(ms) * kRate / 1000 * 2);
        for (int done = 0; done < ms; done += 10) {
            app->audio.engine->pull(out.data(), std::size_t(kRate / 100));
            clock.advance(kRate / 100);
            clock.settle();
        }
    }
    // One change to the playlist's song; returns the user-interface thread's time in ms.
    double change(int playlist) {
        auto& s = app->stations.player.sequencer;
        s.playGivenSong = true;
        s.givenPlaylistIndex = playlist;
        s.givenSongIndex = 0;
        auto t0 = Clock::now();
        changeSong(*app);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        s.playGivenSong = false;
        return ms;
    }
    void settleRelease() {
        for (int i = 0; i < 1000 && app->stations.player.sequencer.releaseInProgress.load(); ++i)
            pull(10);
    }
    std::thread::id mainThread = std::this_thread::get_id();
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void changeTimes(const std::string& label, const std::string& soundfont) {
    test::TempDir fonts;
    fs::create_symlink(soundfont, fonts.path() / fs::path(soundfont).filename());
    Bench b(fonts.str(), 300);
    const char* kinds[] = {"MP3", "FLAC", "M4A", "MIDI+rotation", "module"};
    std::printf("changeSong on the user-interface thread, soundfont %s (ms):\n", label.c_str());
    std::printf("  %-14s %8s %8s %10s %8s\n", "kind", "median", "max", "bare-open", "ratio");
    for (int kind = 0; kind < 5; ++kind) {
        std::vector<double> times, bare;
        for (int round = 0; round < 8; ++round) {
            times.push_back(b.change(kind));
            b.pull(120);
            b.settleRelease();
            // Reference: the engine alone opening and starting the same file.
            const std::string& path = b.app->library.playlists[size_t(kind)].songs[0].songPath;
            auto t0 = Clock::now();
            Handle h = kind == 4 ? b.app->audio.engine->createModuleStream(path, true)
                                 : b.app->audio.engine->createFileStream(path, true);
            b.app->audio.engine->play(h);
            bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            b.app->audio.engine->release(h);
        }
        double m = median(times), mx = *std::max_element(times.begin(), times.end());
        std::printf("  %-14s %8.2f %8.2f %10.2f %7.2fx   (budget 30 ms: %s)\n", kinds[kind], m, mx,
                    median(bare), m / std::max(median(bare), 1e-3), mx < 30.0 ? "met" : "MISSED");
    }
}

void memoryRun() {
    test::TempDir fonts;
    fs::create_symlink(test::kTimSoundfont, fonts.path() / "TimGM6mb.sf2");
    Bench b(fonts.str(), 100);
    for (int i = 0; i < 50; ++i) { // warm-up
        b.change(i % 5);
        b.pull(110);
        b.settleRelease();
    }
    const double before = residentMb();
    auto t0 = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        b.change(i % 5);
        b.pull(110);
        b.settleRelease();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double after = residentMb();
    std::printf("1000 song changes with 100 ms fades (%.1f s): resident %.1f MB -> %.1f MB "
                "(growth %.2f MB, budget 5 MB: %s); open streams after: %d (playing pair: 2)\n",
                seconds, before, after, after - before, after - before < 5.0 ? "met" : "MISSED",
                b.app->audio.engine->openStreamCount());
}

} // namespace

int main() {
    setLogSink([](bool, std::string_view) {});
    test::media();
    changeTimes("TimGM6mb", test::kTimSoundfont);
    const char* fluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (fs::exists(fluid))
        changeTimes("FluidR3_GM (142 MB)", fluid);
    else
        std::printf("FluidR3_GM.sf2 not installed (package fluid-soundfont-gm): skipped\n");
    memoryRun();
    setLogSink({});
    return 0;
}

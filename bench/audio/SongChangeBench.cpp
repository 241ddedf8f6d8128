// Song changes on the manual output: how long changeSong and the swap it posts hold the
// user-interface thread for each kind (MIDI with its soundfont rotation, an internet station
// from a local server), against the bare engine's create-and-play of the same file; the longest
// gap of a 10 ms timer on that thread while the only station never answers; then 1,000 changes
// with 100 ms fades, for resident memory and open streams.

#include "app/App.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loader.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "audio/StationHooks.hpp"
#include "common/Log.hpp"
#include "engine/Fixtures.hpp"
#include "library/Lifecycle.hpp"
#include "radio/StationLists.hpp"
#include "support/FakeDirectory.hpp"
#include "support/StreamServer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <time.h>
#include <unistd.h>

using namespace tr;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;

// CPU time of the calling thread: a hold with little of it was spent waiting (a lock, or the
// thread not scheduled on a loaded machine), not working.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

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
        settleLoad();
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
    // Runs posted work until the running load has been swapped in; returns the longest single
    // run of posted work in ms.
    double settleLoad() {
        double longest = 0;
        const auto until = Clock::now() + std::chrono::seconds(30);
        do {
            auto t0 = Clock::now();
            const double cpu0 = threadCpuMs();
            ui.runPosted();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (ms > longest) {
                longest = ms;
                longestCpu = threadCpuMs() - cpu0;
            }
            if (loadPending(*app))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        } while (loadPending(*app) && Clock::now() < until);
        return longest;
    }
    // One change to the playlist's song (playlist -1: the internet station); returns the
    // user-interface thread's longest hold in ms: changeSong itself or the swap it posts.
    double change(int playlist) {
        auto& p = app->stations.player;
        auto& s = p.sequencer;
        const int32_t mode = p.stationMode;
        if (playlist < 0) {
            p.stationMode = kModeInternet;
            p.pickIsStation = true;
            p.internetStationIndex = 0;
        } else {
            s.playGivenSong = true;
            s.givenPlaylistIndex = playlist;
            s.givenSongIndex = 0;
        }
        auto t0 = Clock::now();
        const double cpu0 = threadCpuMs();
        changeSong(*app);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const double cpu = threadCpuMs() - cpu0;
        s.playGivenSong = false;
        p.stationMode = mode;
        const double swap = settleLoad();
        if (ms >= swap)
            longestCpu = cpu;
        return std::max(ms, swap);
    }
    // Of the longest hold that settleLoad or change last returned: its CPU time in ms.
    double longestCpu = 0;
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

// A local station: an endless MP3 stream.
struct LocalStation {
    test::TempDir dir;
    test::StreamServer server;
    LocalStation() {
        test::StreamResponse r;
        r.statusLine = "ICY 200 OK";
        r.headers = {"Content-Type: audio/mpeg", "icy-name:Bench FM"};
        r.body = test::encodeSineStream(dir.path() / "live.mp3", "mp3", 440, 8);
        r.repeat = true;
        server.route("/live", r);
        server.route("/silent", test::noAnswer());
    }
    void addTo(App& app, const std::string& path) {
        InternetStation station;
        station.name = "Bench FM";
        station.url = server.url(path);
        app.radio.internetStations = {station};
        updateInternetStationCount(app);
    }
};

void changeTimes(const std::string& label, const std::string& soundfont) {
    test::TempDir fonts;
    fs::create_symlink(soundfont, fonts.path() / fs::path(soundfont).filename());
    Bench b(fonts.str(), 300);
    LocalStation station;
    station.addTo(*b.app, "/live");
    const char* kinds[] = {"MP3", "FLAC", "M4A", "MIDI+rotation", "module", "station"};
    std::printf("changeSong and its swap on the user-interface thread, soundfont %s (ms):\n",
                label.c_str());
    std::printf("  %-14s %8s %8s %10s %8s\n", "kind", "median", "max", "bare-open", "ratio");
    for (int kind = 0; kind < 6; ++kind) {
        std::vector<double> times, bare;
        for (int round = 0; round < 8; ++round) {
            times.push_back(b.change(kind == 5 ? -1 : kind));
            b.pull(120);
            b.settleRelease();
            if (kind == 5)
                continue;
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
        if (bare.empty())
            std::printf("  %-14s %8.2f %8.2f %10s %8s   (budget 5 ms: %s)\n", kinds[kind], m, mx,
                        "-", "-", mx < 5.0 ? "met" : "MISSED");
        else
            std::printf("  %-14s %8.2f %8.2f %10.2f %7.2fx   (budget 5 ms: %s)\n", kinds[kind], m,
                        mx, median(bare), m / std::max(median(bare), 1e-3),
                        mx < 5.0 ? "met" : "MISSED");
    }
}

// The only station never answers and the directory knows only a dead address for it: a 10 ms
// timer on the user-interface thread (posted work, the end-of-song check) runs through the
// change's attempts, which the loader gives up after three stations for local music.
void silentStationGap() {
    test::TempDir fonts;
    fs::create_symlink(test::kTimSoundfont, fonts.path() / "TimGM6mb.sf2");
    Bench b(fonts.str(), 300);
    LocalStation station;
    station.addTo(*b.app, "/silent");
    test::FakeDirectory directory;
    const std::string dead = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/x";
    directory.answerAllSearches(
        {200, "application/json", test::stationsJson({{"Bench FM", dead, 5}}), false});
    b.app->radio.directoryMirrors = {directory.baseUrl()};
    b.app->radio.requestTimeout = std::chrono::milliseconds(1000);
    installStationHooks(*b.app);
    auto& p = b.app->stations.player;
    p.stationMode = kModeInternet;
    p.pickIsStation = true;
    p.internetStationIndex = 0;
    auto t0 = Clock::now();
    changeSong(*b.app);
    double longest = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    auto last = Clock::now();
    int ticks = 0;
    while (loadPending(*b.app)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto start = Clock::now();
        b.ui.runPosted();
        checkSongEnd(*b.app);
        b.app->audio.engine->pull(std::vector<float>(882).data(), 441);
        b.clock.advance(441);
        ++ticks;
        longest = std::max(longest,
                           std::chrono::duration<double, std::milli>(start - last).count() - 10.0);
        last = Clock::now();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf(
        "silent station, 1 s open limit: given up after %.1f s (%d ticks), then local music: "
        "%s; longest timer lateness %.2f ms (budget 50 ms: %s)\n",
        seconds, ticks, p.pickIsStation ? "NO" : "yes", longest, longest < 50.0 ? "met" : "MISSED");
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
    std::string series;
    for (int i = 0; i < 1000; ++i) {
        b.change(i % 5);
        b.pull(110);
        b.settleRelease();
        if ((i + 1) % 200 == 0)
            series += " " + std::to_string(int(residentMb() * 10 + 0.5) / 10.0).substr(0, 5);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double after = residentMb();
    std::printf("1000 song changes with 100 ms fades (%.1f s): resident %.1f MB -> %.1f MB "
                "(growth %.2f MB, budget 5 MB: %s); open streams after: %d (playing pair: 2)\n",
                seconds, before, after, after - before, after - before < 5.0 ? "met" : "MISSED",
                b.app->audio.engine->openStreamCount());
    std::printf("  resident MB every 200 changes:%s\n", series.c_str());
}

// MIDI songs only, rotating over the soundfonts of a folder laid out like Debian's system one:
// FluidR3_GM.sf2, TimGM6mb.sf2 and default-GM.sf2, a link to the first. Resident memory is
// sampled every 50 changes: what is cached (banks, spare synths) is bounded, so after the
// warm-up it stays flat.
void threeSoundfontRun(const std::string& fluid) {
    test::TempDir fonts;
    fs::create_symlink(fluid, fonts.path() / "FluidR3_GM.sf2");
    fs::create_symlink(test::kTimSoundfont, fonts.path() / "TimGM6mb.sf2");
    fs::create_symlink(fonts.path() / "FluidR3_GM.sf2", fonts.path() / "default-GM.sf2");
    Bench b(fonts.str(), 100);
    std::printf("400 MIDI changes rotating over FluidR3_GM, TimGM6mb and default-GM (a link to "
                "FluidR3_GM), resident MB every 50:");
    std::vector<double> samples, holds;
    double longestHold = 0, longestHoldCpu = 0;
    for (int i = 1; i <= 400; ++i) {
        holds.push_back(b.change(3));
        if (holds.back() > longestHold) {
            longestHold = holds.back();
            longestHoldCpu = b.longestCpu;
        }
        b.pull(110);
        b.settleRelease();
        if (i % 50 == 0) {
            samples.push_back(residentMb());
            std::printf(" %.0f", samples.back());
        }
    }
    // What is in memory at a sample depends on which banks and synths are loaded then; growth
    // is the highest sample of the last 200 changes against the highest of the 200 before.
    const double first = *std::max_element(samples.begin(), samples.begin() + 4);
    const double last = *std::max_element(samples.begin() + 4, samples.end());
    std::printf(
        "\n  peak of changes 1-200 %.1f MB, of 201-400 %.1f MB (growth %.1f MB, budget 5 MB: "
        "%s); banks in memory %d (two files)\n",
        first, last, last - first, last - first < 5.0 ? "met" : "MISSED",
        b.app->audio.engine->loadedSoundfontCount());
    std::sort(holds.begin(), holds.end());
    const double longest = holds.back();
    std::printf("  changeSong and its swap on the user-interface thread over these 400 changes: "
                "median %.2f ms, 99th percentile %.2f ms, max %.2f ms (budget 5 ms: %s; the "
                "longest on the CPU %.2f ms)\n",
                median(holds), holds[holds.size() * 99 / 100], longest,
                longest < 5.0 ? "met" : "MISSED", longestHoldCpu);
}

} // namespace

// bench_song_change [memory]: everything, or only the 1,000-change memory check.
int main(int argc, char** argv) {
    setLogSink([](bool, std::string_view) {});
    test::media();
    if (argc > 1 && std::string(argv[1]) == "memory") {
        memoryRun();
        return 0;
    }
    // The memory check first, on a fresh heap: the phases below load and free a 142 MB bank,
    // whose freed pages, touched again later, would read as growth of the song changes.
    memoryRun();
    changeTimes("TimGM6mb", test::kTimSoundfont);
    // TR_BENCH_FLUIDR3 names the bank where it is not installed (apt-get download
    // fluid-soundfont-gm and dpkg -x it anywhere).
    const char* env = std::getenv("TR_BENCH_FLUIDR3");
    const std::string fluid = env && *env ? env : "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (fs::exists(fluid))
        changeTimes("FluidR3_GM (142 MB)", fluid);
    else
        std::printf("FluidR3_GM.sf2 not installed (package fluid-soundfont-gm): skipped\n");
    silentStationGap();
    if (fs::exists(fluid))
        threeSoundfontRun(fluid);
    setLogSink({});
    return 0;
}

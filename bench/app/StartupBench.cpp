// Start-up and playback cost of the real player on an X display (run it under xvfb-run).
//
// Start-up: the time from launch to
// the main window being mapped, and to the first sound on SDL's disk driver, with a small library
// and with 100,000 songs read from the cache (hard links to three MP3s). The peer is a minimal Qt 6
// window started the same way. Goals: the window within 250 ms (small) and 350 ms (100,000 songs),
// the first sound within 500 ms of launch in both.
//
// Playback: the CPU the whole player takes playing a library of MP3s with its window shown (SDL's
// disk driver), against mpv playing one of them, over the same span of the same run, and the
// resident memory of both at the end of it. Goals: at most 0.6 % of a core and 0.5 x mpv;
// resident memory at most 65 MiB and at most mpv's.
//
//     xvfb-run -a bench_app_startup [--runs N] [--songs N] [--cpu-seconds N]

#include "ProcessStats.hpp"
#include "support/PlayerProcess.hpp"
#include "support/TempDir.hpp"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using namespace tr::bench;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The peer: a minimal Qt window, shown at once.
int minimalWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(500, 155);
    window.show();
    QTimer::singleShot(1500, &app, &QApplication::quit);
    return QApplication::exec();
}

// Milliseconds from launch to the window and to the first sound; -1 when not within 10 s.
struct Launch {
    double windowMs = -1;
    double soundMs = -1;
};

// Starts `argv` with `environment` and measures its first top-level map and, when `recording` is
// set, its first non-zero sample there.
Launch launch(const std::vector<std::string>& argv, const fs::path& work,
              const std::vector<std::pair<std::string, std::string>>& environment,
              const fs::path& recording) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    std::error_code ec;
    fs::remove(recording, ec);
    const auto start = Clock::now();
    const pid_t pid = spawn({.argv = argv, .dir = work, .set = environment});
    Launch result;
    const int fd = ConnectionNumber(display);
    while (msSince(start) < 10000 &&
           (result.windowMs < 0 || (!recording.empty() && result.soundMs < 0))) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect && result.windowMs < 0)
                result.windowMs = msSince(start);
        }
        if (!recording.empty() && result.soundMs < 0) {
            std::ifstream in(recording, std::ios::binary);
            std::vector<float> samples(1 << 16);
            while (in.read(reinterpret_cast<char*>(samples.data()), samples.size() * 4) ||
                   in.gcount() > 0) {
                const std::size_t n = std::size_t(in.gcount()) / 4;
                if (std::any_of(samples.begin(), samples.begin() + n,
                                [](float s) { return s != 0.0f; })) {
                    result.soundMs = msSince(start);
                    break;
                }
            }
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait{0, 2000};
        select(fd + 1, &set, nullptr, nullptr, &wait);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    XCloseDisplay(display);
    return result;
}

struct Usage {
    double core = -1;     // percent of a core over the span
    double resident = -1; // MiB at the end of the span
};

// The share of a core `argv` takes from `settle` seconds after its start for `seconds`, and its
// resident memory at the end of that span.
Usage usageOf(const std::vector<std::string>& argv, const fs::path& work,
              const std::vector<std::pair<std::string, std::string>>& environment, double settle,
              double seconds) {
    const pid_t pid = spawn({.argv = argv, .dir = work, .set = environment});
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const double before = cpuSeconds(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double after = cpuSeconds(pid);
    const double elapsed = msSince(start) / 1000.0;
    Usage usage;
    const long resident = residentKb(pid);
    usage.resident = resident < 0 ? -1.0 : double(resident) / 1024.0;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (before >= 0 && after >= 0)
        usage.core = 100.0 * (after - before) / elapsed;
    return usage;
}

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    double window, sound;
};

// Medians of `runs` starts of the player on `music` (the first start, which scans, is not
// counted: the others read the cache).
Figures measurePlayer(const fs::path& home, const std::vector<fs::path>& music, int runs) {
    tr::test::PlayerHome h = tr::test::layOutPlayerHome(home, TR_SOURCE_DIR "/data", music);
    const fs::path recording = home / "recording.raw";
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"HOME", home.string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
        {"SDL_AUDIODRIVER", "disk"},
        {"SDL_DISKAUDIOFILE", recording.string()},
    };
    // The scan that makes the cache, given the time it needs.
    {
        auto withDummyAudio = environment;
        withDummyAudio.emplace_back("SDL_AUDIODRIVER", "dummy");
        const pid_t pid =
            spawn({.argv = {TR_PLAYER_PROGRAM}, .dir = h.work, .set = withDummyAudio});
        for (int i = 0; i < 1200 && !fs::exists(h.dataFolder / "musicLibraryCache.json"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::vector<double> window, sound;
    for (int i = 0; i < runs; ++i) {
        Launch l = launch({TR_PLAYER_PROGRAM}, h.work, environment, recording);
        window.push_back(l.windowMs);
        sound.push_back(l.soundMs);
    }
    return {median(window), median(sound)};
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--minimal-window") == 0)
        return minimalWindow(argc, argv);
    int runs = 5, songs = 100000;
    double cpuSeconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--songs") == 0)
            songs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--cpu-seconds") == 0)
            cpuSeconds = std::atof(argv[i + 1]);
    }
    if (!getenv("DISPLAY")) {
        std::fprintf(stderr, "no X display: run under xvfb-run\n");
        return 1;
    }
    tr::test::TempDir dir;
    const fs::path music = dir.path() / "music";
    // Each folder of the library is an album folder under a registered folder.
    fs::create_directories(music / "small" / "Album");
    const fs::path song = music / "small" / "Album" / "song.mp3";
    const std::string encode = "ffmpeg -loglevel error -y -f lavfi -i "
                               "\"sine=frequency=440:duration=20\" -ac 2 -b:a 128k '" +
                               song.string() + "'";
    if (std::system(encode.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the test file\n");
        return 1;
    }
    for (int i = 1; i < 3; ++i)
        fs::copy_file(song, music / "small" / "Album" / ("song" + std::to_string(i) + ".mp3"));

    std::vector<double> peerRuns;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    for (int i = 0; i < runs; ++i)
        peerRuns.push_back(
            launch({self.string(), "--minimal-window"}, dir.path(), {}, {}).windowMs);
    const double peer = median(peerRuns);

    const Figures small = measurePlayer(dir.path() / "home-small", {music / "small"}, runs);
    std::printf("small library: window %.0f ms, peer (minimal Qt window) %.0f ms, ratio %.1f, "
                "goal <= 250 ms; first sound %.0f ms, goal <= 500 ms\n",
                small.window, peer, small.window / peer, small.sound);

    if (cpuSeconds > 0) {
        // Long songs, so that the span holds at most one song change.
        const fs::path album = music / "long" / "Album";
        fs::create_directories(album);
        for (int i = 0; i < 3; ++i) {
            const std::string make = "ffmpeg -loglevel error -y -f lavfi -i "
                                     "\"sine=frequency=" +
                                     std::to_string(330 + 110 * i) +
                                     ":duration=180\" -ac 2 -b:a 192k '" +
                                     (album / ("long" + std::to_string(i) + ".mp3")).string() + "'";
            if (std::system(make.c_str()) != 0)
                return 1;
        }
        const fs::path home = dir.path() / "home-cpu";
        tr::test::PlayerHome h = tr::test::layOutPlayerHome(
            home, TR_SOURCE_DIR "/data", {music / "long"},
            {{"songPlayDurationMin", 150}, {"songPlayDurationMax", 170}});
        const std::vector<std::pair<std::string, std::string>> environment = {
            {"HOME", home.string()},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
            {"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", (home / "recording.raw").string()},
        };
        const Usage ours = usageOf({TR_PLAYER_PROGRAM}, h.work, environment, 5, cpuSeconds);
        const Usage mpv = usageOf({"mpv", "--no-video", "--ao=null", "--no-config",
                                   "--really-quiet", (album / "long0.mp3").string()},
                                  dir.path(), {}, 5, cpuSeconds);
        std::printf("whole player playing MP3, window shown: %.2f %% of a core, peer (mpv "
                    "--ao=null) %.2f %%, ratio %.2f, goal <= 0.60 %% and ratio <= 0.50\n",
                    ours.core, mpv.core, mpv.core > 0 ? ours.core / mpv.core : -1.0);
        std::printf("whole player playing MP3, window shown: resident %.1f MiB, peer (mpv "
                    "--ao=null) %.1f MiB, ratio %.2f, goal <= 65 MiB and ratio <= 1.00\n",
                    ours.resident, mpv.resident,
                    mpv.resident > 0 ? ours.resident / mpv.resident : -1.0);
    }

    if (songs > 0) {
        const fs::path large = music / "large";
        for (int i = 0; i < songs; ++i) {
            const fs::path folder = large / ("Album " + std::to_string(i / 100));
            if (i % 100 == 0)
                fs::create_directories(folder);
            // Spread over the three files: a file takes at most 65,000 links.
            const fs::path source =
                i % 3 == 0 ? song
                           : music / "small" / "Album" / ("song" + std::to_string(i % 3) + ".mp3");
            fs::create_hard_link(source, folder / ("Track " + std::to_string(i) + ".mp3"));
        }
        const Figures big = measurePlayer(dir.path() / "home-large", {large}, runs);
        std::printf("%d songs from the cache: window %.0f ms, peer (minimal Qt window) %.0f ms, "
                    "ratio %.1f, goal <= 350 ms; first sound %.0f ms, goal <= 500 ms\n",
                    songs, big.window, peer, big.window / peer, big.sound);
    }
    return 0;
}

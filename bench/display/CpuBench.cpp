// The CPU the whole player uses while it plays a station with its window shown: the program
// is started in a fresh working folder (the shipped defaults, the textures and a generated
// library of MP3 files), given 10 s to settle, then measured over 60 s from /proc. The
// reference is mpv playing one of the library's files to its null output, measured the same
// way just after (10 s to settle, then the same span). Goal: at most 0.6 % of one core and at
// most 0.5 x mpv.
//
// Run under a display, e.g.: xvfb-run -a bench/display/bench_display_cpu [seconds [player]]
// Audio goes to SDL's dummy driver. Needs the ffmpeg program for the library. Another build of
// the player may be given, to compare two builds side by side under the same load.
//
// The share of each thread follows the total: the user-interface thread (timers, panel,
// event loop), the audio output's mixing thread, and the rest (decoders, workers), so that a
// change can be placed.

#include "ProcessStats.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace tr::bench;

constexpr const char* kFirstSong = "late_night_jazz/blue_hour_walk";

bool makeLibrary(const fs::path& music) {
    const char* songs[] = {kFirstSong, "late_night_jazz/smoky_room",
                           "synth.wave_classics/neon_skyline",
                           "synth.wave_classics/midnight_drive"};
    int freq = 220;
    for (const char* song : songs) {
        fs::create_directories((music / song).parent_path());
        const std::string cmd =
            "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=" + std::to_string(freq) +
            ":duration=240 -ac 2 -b:a 96k '" + (music / song).string() + ".mp3'";
        freq += 110;
        if (std::system(cmd.c_str()) != 0)
            return false;
    }
    return true;
}

struct Usage {
    double percent = -1; // of one core over the span
    double ui = 0, mixing = 0, other = 0;
};

// Waits `settle` seconds, then measures `pid` over `seconds` and ends it.
Usage measure(pid_t pid, int settle, int seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const long hz = sysconf(_SC_CLK_TCK);
    const long long t0 = cpuTicks(pid);
    const auto threads0 = threadTicks(pid);
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long t1 = cpuTicks(pid);
    const auto threads1 = threadTicks(pid);
    // Threads that ended during the run count in the total only.
    long long uiTicks = 0, mixTicks = 0, otherTicks = 0;
    for (const auto& [tid, ticks] : threads1) {
        auto before = threads0.find(tid);
        const long long used = ticks - (before == threads0.end() ? 0 : before->second);
        if (tid == std::to_string(pid))
            uiTicks += used;
        else if (threadName(pid, tid).rfind("SDLAudio", 0) == 0)
            mixTicks += used;
        else
            otherTicks += used;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    kill(pid, SIGTERM);
    Usage u;
    if (t0 < 0 || t1 < 0)
        return u;
    auto share = [&](long long ticks) {
        return 100.0 * static_cast<double>(ticks) / static_cast<double>(hz) / wall;
    };
    u.percent = share(t1 - t0);
    u.ui = share(uiTicks);
    u.mixing = share(mixTicks);
    u.other = share(otherTicks);
    return u;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const char* player = argc > 2 ? argv[2] : TR_PLAYER_PATH;
    char tmpl[] = "/tmp/tr-cpu-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const fs::path root = tmpl, work = root / "work", home = root / "home";
    fs::create_directories(work / "textures");
    fs::create_directories(home);
    for (const char* f : {"MusicSettings.json", "InternetStations.json", "hotkeyConfig.json"})
        fs::copy_file(fs::path(TR_DATA_DIR) / f, work / f);
    for (const auto& e : fs::directory_iterator(fs::path(TR_DATA_DIR) / "textures"))
        fs::copy_file(e.path(), work / "textures" / e.path().filename());
    fs::create_directory_symlink("/usr/share/sounds/sf2", work / "Soundfonts");
    if (!makeLibrary(work / "Music")) {
        std::fprintf(stderr, "cannot generate the library (is ffmpeg installed?)\n");
        return 1;
    }

    const pid_t pid = spawn({.argv = {player},
                             .dir = work,
                             .set = playerEnvironment(home),
                             .unset = {"XDG_DOCUMENTS_DIR"}});
    const Usage ours = measure(pid, 10, seconds);
    int status = 0;
    waitpid(pid, &status, 0);
    if (ours.percent < 0) {
        fs::remove_all(root);
        std::fprintf(stderr, "the player ended early\n");
        return 1;
    }

    const std::string song = (work / "Music" / kFirstSong).string() + ".mp3";
    const pid_t peer = spawn({.argv = {"mpv", "--no-video", "--ao=null", "--no-config",
                                       "--really-quiet", "--loop-file=inf", song}});
    const Usage mpv = measure(peer, 10, seconds);
    waitpid(peer, nullptr, 0);
    fs::remove_all(root);

    std::printf("player CPU over %d s: %.2f%% of one core (goal <= 0.6%%); display: %s\n", seconds,
                ours.percent, getenv("DISPLAY") ? getenv("DISPLAY") : "offscreen");
    std::printf("  user-interface thread %.2f%%, audio mixing %.2f%%, other threads %.2f%%\n",
                ours.ui, ours.mixing, ours.other);
    if (mpv.percent <= 0) {
        std::printf("mpv not available: no reference ratio (goal: player <= 0.5 x mpv)\n");
    } else {
        std::printf("mpv --ao=null on one of the library's files: %.2f%% of one core\n",
                    mpv.percent);
        std::printf("ratio player/mpv: %.2f (goal <= 0.5)\n", ours.percent / mpv.percent);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

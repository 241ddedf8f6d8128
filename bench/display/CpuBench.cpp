// The CPU the whole player uses while it plays a station with its window shown: the program
// is started in a fresh working folder (the shipped defaults, the textures and a generated
// library of MP3 files), given 10 s to settle, then measured over 60 s from /proc.
// The reference is the budget: 2 % of one core.
//
// Run under a display, e.g.: xvfb-run -a bench/display/bench_display_cpu [seconds]
// Audio goes to SDL's dummy driver. Needs the ffmpeg program for the library.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// utime + stime of a process, in clock ticks.
long long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}

bool makeLibrary(const fs::path& music) {
    const char* songs[] = {"late_night_jazz/blue_hour_walk", "late_night_jazz/smoky_room",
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

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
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

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(work.c_str()) != 0)
            _exit(127);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!getenv("DISPLAY"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(TR_PLAYER_PATH, TR_PLAYER_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long hz = sysconf(_SC_CLK_TCK);
    const long long t0 = cpuTicks(pid);
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long t1 = cpuTicks(pid);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    fs::remove_all(root);
    if (t0 < 0 || t1 < 0) {
        std::fprintf(stderr, "the player ended early\n");
        return 1;
    }
    const double percent = 100.0 * static_cast<double>(t1 - t0) / static_cast<double>(hz) / wall;
    std::printf("player CPU over %.0f s: %.2f%% of one core (budget 2%%, ratio %.2f); "
                "display: %s\n",
                wall, percent, percent / 2.0, getenv("DISPLAY") ? getenv("DISPLAY") : "offscreen");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// The CPU the whole player uses while it plays MIDI songs with its window shown, beside the
// fluidsynth program playing the same files with the same soundfont in real time.
//
// The player starts in a fresh working folder (the shipped defaults and textures, the demo MIDI
// songs as its only music, TimGM6mb as its only soundfont); the peer is `fluidsynth -ni` at its
// own defaults. Each round takes one of the songs for both: the player's folder holds only that
// song and the peer plays it again and again. Both write to SDL's dummy audio
// driver, which takes samples at the rate of a sound card. Each round starts ours, then the
// peer, one after the other: after a settling time each is measured from /proc for the given
// seconds. Goal: ours <= 1.5 % of one core and <= 0.5x the peer (medians over the rounds).
//
// Run under a display, e.g.:  xvfb-run -a bench/audio/bench_midi_player_cpu [rounds [seconds]]

#include "ProcessStats.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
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
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace tr::bench;

constexpr const char* kSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kSettleSeconds = 8;

struct Reading {
    double percent = 0;
    double uiPercent = 0, mixPercent = 0, otherPercent = 0;
    double residentMb = 0;
};

// Starts `argv` in `dir` with SDL's dummy audio, lets it settle, measures it for `seconds`
// and ends it. Negative percent when it ended early.
Reading measure(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& home,
                int seconds, const fs::path& log) {
    // A fresh data folder every time: what a run stores (its settings, the mix weights it
    // adjusted) must not change the next one.
    fs::remove_all(home);
    fs::create_directories(home);
    const pid_t pid = spawn({.argv = argv,
                             .dir = dir,
                             .set = playerEnvironment(home),
                             .unset = {"XDG_DOCUMENTS_DIR"},
                             .out = log});
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    const long hz = sysconf(_SC_CLK_TCK);
    const long long t0 = cpuTicksOf("/proc/" + std::to_string(pid) + "/stat");
    const auto threads0 = threadTicks(pid);
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long t1 = cpuTicksOf("/proc/" + std::to_string(pid) + "/stat");
    const auto threads1 = threadTicks(pid);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    Reading r;
    r.residentMb = double(residentKb(pid)) / 1024.0;
    auto share = [&](long long ticks) { return 100.0 * double(ticks) / double(hz) / wall; };
    for (const auto& [tid, ticks] : threads1) {
        auto before = threads0.find(tid);
        const long long used = ticks - (before == threads0.end() ? 0 : before->second);
        if (tid == std::to_string(pid))
            r.uiPercent += share(used);
        else if (threadName(pid, tid).rfind("SDLAudio", 0) == 0)
            r.mixPercent += share(used);
        else
            r.otherPercent += share(used);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    r.percent = t0 < 0 || t1 < 0 ? -1.0 : share(t1 - t0);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(5, std::atoi(argv[2])) : 30;
    if (!fs::exists(kSoundfont)) {
        std::fprintf(stderr, "no soundfont at %s (package timgm6mb-soundfont)\n", kSoundfont);
        return 1;
    }
    char tmpl[] = "/tmp/tr-midi-cpu-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const fs::path root = tmpl, work = root / "work", home = root / "home";
    fs::create_directories(work / "textures");
    fs::create_directories(work / "Music" / "Demo");
    fs::create_directories(work / "Soundfonts");
    fs::create_directories(home);
    const fs::path data = TR_DATA_DIR;
    for (const char* f : {"InternetStations.json", "hotkeyConfig.json"})
        fs::copy_file(data / f, work / f);
    // Local MIDI only: no station in the mix (there is no network to reach them).
    {
        std::ifstream in(data / "MusicSettings.json");
        nlohmann::json settings = nlohmann::json::parse(in);
        settings["rawRadio"] = 0;
        std::ofstream(work / "MusicSettings.json") << settings.dump(4);
    }
    for (const auto& e : fs::directory_iterator(data / "textures"))
        fs::copy_file(e.path(), work / "textures" / e.path().filename());
    std::vector<std::string> songs;
    for (const auto& e : fs::recursive_directory_iterator(data / "demo"))
        if (e.path().extension() == ".mid") {
            fs::copy_file(e.path(), work / "Music" / "Demo" / e.path().filename());
            songs.push_back((work / "Music" / "Demo" / e.path().filename()).string());
        }
    std::sort(songs.begin(), songs.end());
    fs::create_symlink(kSoundfont, work / "Soundfonts" / "TimGM6mb.sf2");

    std::vector<std::string> ours = {TR_PLAYER_PATH};
    // fluidsynth at its defaults (polyphony 256, reverb and chorus on, 64-frame periods),
    // the songs in a row, which outlast any measurement here.
    // Songs differ several times over in what they cost to render (voices, reverb tails), so
    // each round gives both the same one: the player's library holds only that song, and the
    // peer plays it several times in a row.
    const std::vector<std::string> peerBase = {"fluidsynth", "-ni", "-a", "sdl2", kSoundfont};

    std::printf("whole player playing MIDI (%zu demo songs, TimGM6mb) beside fluidsynth, %d "
                "rounds of %d s after %d s settling; display: %s\n",
                songs.size(), rounds, seconds, kSettleSeconds,
                getenv("DISPLAY") ? getenv("DISPLAY") : "offscreen");
    std::vector<double> oursCpu, peerCpu, ratios;
    for (int round = 1; round <= rounds; ++round) {
        const std::string& song = songs[size_t(round - 1) % songs.size()];
        for (const std::string& other : songs)
            if (other != song)
                fs::rename(other, root / fs::path(other).filename());
        std::vector<std::string> peer = peerBase;
        peer.insert(peer.end(), 8, song);
        // A fresh home each round: no library cache that still lists the other songs.
        const fs::path roundHome = home / ("round" + std::to_string(round));
        fs::create_directories(roundHome);
        const Reading o = measure(ours, work, roundHome, seconds, root / "player.log");
        const Reading p = measure(peer, work, home, seconds, root / "fluidsynth.log");
        if (o.percent < 0 || p.percent < 0) {
            std::fprintf(stderr, "%s ended early\n", o.percent < 0 ? "the player" : "fluidsynth");
            fs::remove_all(root);
            return 1;
        }
        for (const std::string& other : songs)
            if (other != song)
                fs::rename(root / fs::path(other).filename(), other);
        oursCpu.push_back(o.percent);
        peerCpu.push_back(p.percent);
        ratios.push_back(o.percent / std::max(p.percent, 1e-3));
        std::printf("  round %d (%s): ours %.2f%% (ui %.2f, mixing %.2f, other %.2f; %.0f MiB), "
                    "fluidsynth %.2f%% (%.0f MiB), ratio %.2f\n",
                    round, fs::path(song).filename().c_str(), o.percent, o.uiPercent, o.mixPercent,
                    o.otherPercent, o.residentMb, p.percent, p.residentMb, ratios.back());
    }
    const double o = median(oursCpu), p = median(peerCpu), ratio = median(ratios);
    std::printf("median: ours %.2f%% of one core, fluidsynth %.2f%%, ratio %.2f (goal <= 1.5%% "
                "and <= 0.50: %s)\n",
                o, p, ratio, o <= 1.5 && ratio <= 0.5 ? "met" : "MISSED");
    std::ifstream log(root / "player.log");
    int midiLoads = 0;
    for (std::string line; std::getline(log, line);)
        midiLoads += line.find("musicStream") != std::string::npos ? 1 : 0;
    std::printf("  (the player's last round loaded %d songs)\n", midiLoads);
    fs::remove_all(root);
    return 0;
}

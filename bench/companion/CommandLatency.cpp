// The time from the game dropping a batch into commands.txt to the player having run it: the
// effect visible in songInfo.txt and commands.txt empty again. The companion build is started
// headless (offscreen window, SDL's dummy audio) from a folder inside a generated game folder,
// given a few seconds to settle, then sent one batch at a time at random moments of its 30 ms
// poll. The reference is the budget: 300 ms.
//
// Run: bench/companion/bench_companion_commands [batches]

#include "audio/PlayerFixture.hpp"
#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"
#include "support/PlayerProcess.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tr;
using namespace tr::test;

namespace {

// FADE_DURATION_MS as songInfo.txt shows it; -1 while the file is short or missing.
int32_t publishedFade(const fs::path& path) {
    const std::string b = readFile(path);
    uint32_t n1 = 0, n2 = 0;
    if (b.size() < 4)
        return -1;
    std::memcpy(&n1, b.data(), 4);
    if (b.size() < 8 + size_t(n1))
        return -1;
    std::memcpy(&n2, b.data() + 4 + n1, 4);
    const size_t at = 8 + size_t(n1) + n2 + 40;
    if (b.size() < at + 4)
        return -1;
    int32_t fade = 0;
    std::memcpy(&fade, b.data() + at, 4);
    return fade;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int batches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    TempDir home;
    const fs::path game = home.path() / "game";
    const fs::path work = game / "Tarrowmere Radio";
    const fs::path dataFolder = home.path() / "Documents" / "Tarrowmere Radio v1.1";
    const fs::path album = game / "Tonegrove" / "Mp3 Songs" / "Tones";
    fs::create_directories(work);
    fs::create_directories(album);
    fs::create_directories(game / "Tonegrove" / "SoundFonts");
    fs::create_directories(dataFolder);
    fs::create_symlink(kTimSoundfont, game / "Tonegrove" / "SoundFonts" / "TimGM6mb.sf2");
    fs::copy_file(media().mp3, album / "tone.mp3");
    fs::copy_file(media().flac, album / "tone.flac");
    for (const char* name : {"MusicSettings.json", "hotkeyConfig.json"})
        fs::copy_file(fs::path(TR_DATA_DIR) / name, work / name);
    saveJsonFile((dataFolder / "InternetStations.json").string(), nullptr);
    Json settings = readJsonFile((fs::path(TR_DATA_DIR) / "MusicSettings.json").string()).value;
    settings["directoryPaths"] = Json::array();
    settings["versionCheck"] = false;
    saveJsonFile((dataFolder / "MusicSettings.json").string(), settings);

    const pid_t pid = startPlayer(TR_COMPANION_PLAYER_PATH, home.path(), work);
    const fs::path songInfo = game / "songInfo.txt";
    const fs::path commands = game / "commands.txt";
    if (!waitUntil([&] { return publishedFade(songInfo) >= 0; }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "the player did not publish songInfo.txt\n");
        waitForExit(pid, std::chrono::seconds(0));
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));

    std::mt19937 random(12345);
    std::vector<double> ms;
    for (int i = 0; i < batches; ++i) {
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        const int32_t fade = 2000 + i;
        std::ofstream(game / "commands.tmp") << "FADE_DURATION_MS " << fade << "\n";
        fs::rename(game / "commands.tmp", commands);
        const auto written = Clock::now();
        if (!waitUntil(
                [&] { return publishedFade(songInfo) == fade && readFile(commands).empty(); },
                std::chrono::seconds(10))) {
            std::fprintf(stderr, "batch %d was not run within 10 s\n", i);
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
    }
    kill(pid, SIGTERM);
    waitForExit(pid, std::chrono::seconds(30));
    if (ms.empty())
        return 1;

    std::sort(ms.begin(), ms.end());
    const double budget = 300.0;
    const double median = ms[ms.size() / 2];
    const double p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    const double worst = ms.back();
    std::printf("command latency over %zu batches: median %.1f ms, 95th percentile %.1f ms, "
                "worst %.1f ms\n",
                ms.size(), median, p95, worst);
    std::printf("ratio to the %.0f ms budget: median %.3f, worst %.3f\n", budget, median / budget,
                worst / budget);
    return worst <= budget ? 0 : 2;
}

// Kill loop: the real player with a real library is killed with SIGKILL at random moments, over
// and over: a third of the time while it plays, a third during the exit save that SIGTERM
// starts, a third while start-up scans the music folders (the cache is removed first). After
// every kill each stored file must still parse and none that held data may be empty; after each
// clean run that follows, no temporary file of an interrupted save may be left.
//
//     bench_kill_loop [--kills N] [--parallel P] [--player PATH]   (default 1000 kills, 4 at once)

#include "audio/PlayerFixture.hpp"
#include "support/PlayerProcess.hpp"
#include "support/TempDir.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tr::test;

namespace {

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool isTemporary(const std::string& name) {
    return name.find(".tmp-") != std::string::npos || name.ends_with(".temp");
}

struct Totals {
    std::atomic<int> kills{0};
    std::atomic<int> corrupt{0};
    std::atomic<int> emptied{0};
    std::atomic<int> leftTemporaries{0};
    std::mutex printMutex;
};

// One player's data folder, killed `kills` times.
class Victim {
public:
    Victim(const std::string& player, const fs::path& music, const fs::path& soundfonts,
           unsigned seed)
        : player_(player), random_(seed) {
        data_ = root_.path() / "home" / "Documents" / "Tarrowmere Radio v1.1";
        work_ = root_.path() / "work";
        fs::create_directories(data_);
        fs::create_directories(work_);
        fs::create_directory_symlink(soundfonts, work_ / "Soundfonts");
        fs::copy(fs::path(TR_SOURCE_DIR) / "data", work_, fs::copy_options::recursive);
        nlohmann::json settings = nlohmann::json::parse(fileBytes(work_ / "MusicSettings.json"));
        settings["directoryPaths"] = {music.string()};
        settings["songPlayDurationMin"] = 2;
        settings["songPlayDurationMax"] = 3;
        settings["FADE_DURATION_MS"] = 300;
        settings["versionCheck"] = false;
        std::ofstream(data_ / "MusicSettings.json") << settings.dump(4);
    }

    void run(int kills, Totals& totals) {
        cleanRun(totals); // every file written once
        for (int i = 0; i < kills; ++i) {
            const int mode = i % 3;
            if (mode == 2)
                fs::remove(data_ / "musicLibraryCache.json");
            const auto before = sizes();
            const pid_t pid = start();
            if (mode == 1) {
                sleepMs(std::uniform_int_distribution<int>(1500, 4000)(random_));
                kill(pid, SIGTERM);
                sleepMs(std::uniform_int_distribution<int>(0, 400)(random_));
            } else if (mode == 2) {
                sleepMs(std::uniform_int_distribution<int>(50, 1500)(random_));
            } else {
                sleepMs(std::uniform_int_distribution<int>(0, 5000)(random_));
            }
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ++totals.kills;
            check(before, totals, i, mode);
            if (i % 25 == 24)
                cleanRun(totals);
        }
        cleanRun(totals);
    }

private:
    pid_t start() {
        const int logFd = open((root_.path() / "player.log").c_str(),
                               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        static std::mutex forkMutex; // the standard streams are swapped around the fork
        std::lock_guard lock(forkMutex);
        const int savedOut = dup(1), savedErr = dup(2);
        dup2(logFd, 1);
        dup2(logFd, 2);
        const pid_t pid = startPlayer(player_.c_str(), root_.path() / "home", work_);
        dup2(savedOut, 1);
        dup2(savedErr, 2);
        close(savedOut);
        close(savedErr);
        close(logFd);
        return pid;
    }

    // A run that ends normally, after which no temporary may be left.
    void cleanRun(Totals& totals) {
        const pid_t pid = start();
        sleepMs(3000);
        kill(pid, SIGTERM);
        waitForExit(pid, std::chrono::seconds(30));
        for (const auto& entry : fs::directory_iterator(data_)) {
            if (isTemporary(entry.path().filename().string())) {
                ++totals.leftTemporaries;
                report(totals, "temporary left after a clean run: " + entry.path().string());
            }
        }
    }

    std::map<std::string, std::uintmax_t> sizes() const {
        std::map<std::string, std::uintmax_t> out;
        for (const auto& entry : fs::directory_iterator(data_))
            if (entry.is_regular_file() && !isTemporary(entry.path().filename().string()))
                out[entry.path().filename().string()] = entry.file_size();
        return out;
    }

    void check(const std::map<std::string, std::uintmax_t>& before, Totals& totals, int i,
               int mode) {
        const char* modes[] = {"playing", "exit save", "start-up scan"};
        for (const auto& [name, size] : before) {
            const fs::path path = data_ / name;
            if (!fs::exists(path)) {
                if (name != "musicLibraryCache.json") {
                    ++totals.emptied;
                    report(totals, "gone after kill " + std::to_string(i) + " (" + modes[mode] +
                                       "): " + name);
                }
                continue;
            }
            const std::string text = fileBytes(path);
            if (size > 0 && text.empty()) {
                ++totals.emptied;
                report(totals, "emptied after kill " + std::to_string(i) + " (" + modes[mode] +
                                   "): " + name);
            }
            if (name.ends_with(".json") && !text.empty() &&
                !nlohmann::json::accept(text.begin(), text.end())) {
                ++totals.corrupt;
                report(totals, "does not parse after kill " + std::to_string(i) + " (" +
                                   modes[mode] + "): " + name);
                fs::copy_file(path, root_.path().parent_path() / ("corrupt-" + name),
                              fs::copy_options::overwrite_existing);
            }
        }
    }

    static void report(Totals& totals, const std::string& line) {
        std::lock_guard lock(totals.printMutex);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    static void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    std::string player_;
    std::mt19937 random_;
    TempDir root_;
    fs::path data_, work_;
};

} // namespace

int main(int argc, char** argv) {
    int kills = 1000;
    int parallel = 4;
    std::string player = TR_PLAYER_PROGRAM;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--kills")
            kills = std::atoi(argv[i + 1]);
        else if (option == "--parallel")
            parallel = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--player")
            player = argv[i + 1];
    }

    // A library large enough that the start-up scan takes a while: the generated songs, linked
    // many times over in nested folders.
    const MediaSet& m = media();
    TempDir shared;
    const fs::path music = shared.path() / "music";
    int files = 0;
    for (int album = 0; album < 200; ++album) {
        const fs::path folder =
            music / ("artist " + std::to_string(album % 7)) / ("album " + std::to_string(album));
        fs::create_directories(folder);
        for (const std::string& song : {m.mp3, m.flac, m.m4a, m.midi, m.module}) {
            for (int copy = 0; copy < 10; ++copy, ++files)
                fs::create_symlink(song, folder / (std::to_string(copy) + " " +
                                                   fs::path(song).filename().string()));
        }
    }
    std::printf("kill loop: %d kills over %d players, a library of %d songs\n", kills, parallel,
                files);
    std::fflush(stdout);

    Totals totals;
    std::vector<std::thread> threads;
    const auto started = std::chrono::steady_clock::now();
    for (int p = 0; p < parallel; ++p) {
        const int share = kills / parallel + (p < kills % parallel ? 1 : 0);
        threads.emplace_back([&, p, share] {
            Victim victim(player, music, m.soundfontFolder, 1234u + unsigned(p));
            victim.run(share, totals);
        });
    }
    for (auto& t : threads)
        t.join();
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60;
    std::printf("kills %d, files that do not parse %d, emptied or gone %d, temporaries left %d "
                "(goal 0 / 0 / 0), %.1f minutes\n",
                totals.kills.load(), totals.corrupt.load(), totals.emptied.load(),
                totals.leftTemporaries.load(), minutes);
    return totals.corrupt + totals.emptied + totals.leftTemporaries == 0 ? 0 : 1;
}

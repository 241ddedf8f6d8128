// Soak run: the real player changes songs every 2 to 3 seconds for a long time (MP3, FLAC, M4A,
// MIDI with a new soundfont every song, modules, and a local internet station whose connection
// ends every few minutes), and its resident memory, open descriptors and threads are read every
// minute. Goal: after the first ten minutes memory grows by less than 5 MB, and descriptors and
// threads do not grow at all.
//
//     bench_soak [--minutes N] [--player PATH] [--log PATH]
//
// Defaults: 120 minutes, the player of this build, its lines kept in a temporary folder.

#include "audio/PlayerFixture.hpp"
#include "support/PlayerProcess.hpp"
#include "support/StreamServer.hpp"
#include "support/TempDir.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tr::test;

namespace {

struct Reading {
    double minute = 0;
    long rssKb = 0;
    int descriptors = 0;
    int threads = 0;
};

bool readProcess(pid_t pid, Reading& r) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status)
        return false;
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            r.rssKb = std::strtol(line.c_str() + 6, nullptr, 10);
        else if (line.rfind("Threads:", 0) == 0)
            r.threads = std::atoi(line.c_str() + 8);
    }
    std::error_code ec;
    r.descriptors = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++r.descriptors;
    return true;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeJson(const fs::path& path, const nlohmann::json& value) {
    std::ofstream(path) << value.dump(4);
}

} // namespace

int main(int argc, char** argv) {
    double minutes = 120;
    std::string player = TR_PLAYER_PROGRAM;
    std::string logOption;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--minutes")
            minutes = std::atof(argv[i + 1]);
        else if (std::string(argv[i]) == "--player")
            player = argv[i + 1];
        else if (std::string(argv[i]) == "--log")
            logOption = argv[i + 1];
    }

    const MediaSet& m = media();
    TempDir root;
    const fs::path home = root.path() / "home";
    const fs::path work = root.path() / "work";
    const fs::path music = root.path() / "music";
    const fs::path data = home / "Documents" / "Tarrowmere Radio v1.1";
    fs::create_directories(data);
    fs::create_directories(work);
    for (const auto& [folder, files] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"files", {m.mp3, m.flac, m.m4a, m.shortMp3}},
             {"midi", {m.midi}},
             {"modules", {m.module}}}) {
        fs::create_directories(music / folder);
        for (int copy = 0; copy < 5; ++copy)
            for (const auto& file : files)
                fs::copy_file(
                    file, music / folder /
                              (std::to_string(copy) + "-" + fs::path(file).filename().string()));
    }
    fs::create_directory_symlink(m.soundfontFolder, work / "Soundfonts");
    fs::copy(fs::path(TR_SOURCE_DIR) / "data", work, fs::copy_options::recursive);

    // A station whose connection ends after about three minutes of audio, every time.
    StreamServer server;
    const std::string mp3 = fileBytes(m.mp3);
    StreamResponse station = reply("ICY 200 OK", {"Content-Type: audio/mpeg", "icy-name: Soak"});
    for (int i = 0; i < 5; ++i)
        station.body += mp3;
    station.bytesPerSecond = double(mp3.size()) / 40.0;
    station.burstBytes = 64 * 1024;
    server.route("/soak.mp3", station);
    writeJson(data / "InternetStations.json",
              nlohmann::json::array({{{"name", "Soak Station"},
                                      {"url", server.url("/soak.mp3")},
                                      {"favorite", 0},
                                      {"favoriteCount", 0}}}));

    nlohmann::json settings = nlohmann::json::parse(fileBytes(work / "MusicSettings.json"));
    settings["directoryPaths"] = {music.string()};
    settings["songPlayDurationMin"] = 2;
    settings["songPlayDurationMax"] = 3;
    settings["iSongPlayDurationMin"] = 2;
    settings["iSongPlayDurationMax"] = 3;
    settings["FADE_DURATION_MS"] = 500;
    settings["songsBeforeSoundfontChange"] = 1;
    settings["versionCheck"] = false;
    writeJson(data / "MusicSettings.json", settings);

    // The player's own lines go to a log file, not between the readings.
    const fs::path logPath = logOption.empty() ? root.path() / "player.log" : fs::path(logOption);
    std::fflush(stdout);
    const int savedOut = dup(1), savedErr = dup(2);
    const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(logFd, 1);
    dup2(logFd, 2);
    const pid_t pid = startPlayer(player.c_str(), home, work);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    close(logFd);
    std::printf("soak: %s for %.0f minutes (pid %d)\n", player.c_str(), minutes, int(pid));
    std::printf("%8s %10s %6s %8s\n", "minute", "rss_kb", "fds", "threads");
    std::vector<Reading> readings;
    const auto start = std::chrono::steady_clock::now();
    for (int minute = 0;; ++minute) {
        const auto when = start + std::chrono::minutes(minute);
        while (std::chrono::steady_clock::now() < when) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                std::printf("soak: the player ended by itself after %d minutes\n", minute);
                return 1;
            }
        }
        Reading r;
        r.minute = minute;
        if (!readProcess(pid, r))
            break;
        readings.push_back(r);
        std::printf("%8d %10ld %6d %8d\n", minute, r.rssKb, r.descriptors, r.threads);
        std::fflush(stdout);
        if (minute >= minutes)
            break;
    }
    kill(pid, SIGTERM);
    const int code = waitForExit(pid, std::chrono::seconds(20));

    int lines = 0, errors = 0;
    {
        std::ifstream log(logPath);
        for (std::string line; std::getline(log, line); ++lines)
            errors += line.find("rror") != std::string::npos;
    }
    std::printf("player log: %d lines, %d naming an error\n", lines, errors);

    const std::size_t settled = readings.size() > 10 ? 10 : readings.size() / 2;
    const Reading& from = readings[settled];
    Reading most = from;
    for (std::size_t i = settled; i < readings.size(); ++i) {
        most.rssKb = std::max(most.rssKb, readings[i].rssKb);
        most.descriptors = std::max(most.descriptors, readings[i].descriptors);
        most.threads = std::max(most.threads, readings[i].threads);
    }
    const double growthMb = double(most.rssKb - from.rssKb) / 1024.0;
    std::printf("after minute %zu: memory +%.1f MB (goal < 5), descriptors +%d, threads +%d "
                "(goal 0, counted at the minute marks); exit code %d\n",
                settled, growthMb, most.descriptors - from.descriptors, most.threads - from.threads,
                code);
    return growthMb < 5 && code == 0 ? 0 : 1;
}

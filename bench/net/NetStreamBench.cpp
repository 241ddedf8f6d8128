// Plays a 128 kbit/s MP3 station, served in real time from 127.0.0.1, on the engine's output
// (SDL's dummy driver unless SDL_AUDIODRIVER says otherwise) and reports:
//  - the time from opening the address to the first audible sample (target: under 300 ms);
//  - the CPU time per minute of playback, against `mpv --no-video --ao=null` on the same
//    stream in the same run (target: at most half of mpv's). Without mpv that ratio is skipped;
//  - how long freeing a stalled stream takes (target: under 100 ms).
//
//   bench_net_stream [--seconds N]   (default 20 s of playback for each player)

#include "engine/UrlStream.hpp"
#include "support/StreamServer.hpp"
#include "support/TempDir.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tr;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double cpuSeconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double selfCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

// The station runs in a child process, so that its threads do not count as the player's CPU.
struct ServerProcess {
    pid_t pid = -1;
    int port = 0;
    int stopFd = -1; // closing it ends the child
};

ServerProcess startServer(const std::string& mp3) {
    int portPipe[2], stopPipe[2];
    if (pipe(portPipe) != 0 || pipe(stopPipe) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(portPipe[0]);
        close(stopPipe[1]);
        {
            test::StreamServer server;
            test::StreamResponse r;
            r.headers = {"Content-Type: audio/mpeg", "icy-name: Bench FM", "icy-br: 128"};
            r.body = mp3;
            r.metaInt = 16000;
            r.titles = {{0, "StreamTitle='Bench - Noise';"}};
            r.repeat = true;
            r.bytesPerSecond = 16000; // 128 kbit/s
            r.burstBytes = 65536;     // what a typical server sends at once to a new listener
            r.writeSize = 1400;
            server.route("/live", r);
            r.stallAfter = 20000; // a second of audio, then silence on an open connection
            server.route("/stall", r);
            const int port = server.port();
            if (write(portPipe[1], &port, sizeof port) != sizeof port)
                _exit(1);
            char c;
            while (read(stopPipe[0], &c, 1) > 0) {
            }
        }
        _exit(0);
    }
    close(portPipe[1]);
    close(stopPipe[0]);
    ServerProcess s;
    s.pid = pid;
    s.stopFd = stopPipe[1];
    if (read(portPipe[0], &s.port, sizeof s.port) != sizeof s.port)
        std::exit(1);
    close(portPipe[0]);
    return s;
}

void stopServer(ServerProcess& s) {
    close(s.stopFd);
    waitpid(s.pid, nullptr, 0);
}

bool haveMpv() {
    return std::system("command -v mpv >/dev/null 2>&1") == 0;
}

// mpv's CPU seconds for `seconds` of the stream, or < 0 when it could not run.
double mpvCpu(const std::string& url, double seconds) {
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("mpv", "mpv", "--no-video", "--ao=null", "--really-quiet", "--no-config",
               url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    kill(pid, SIGTERM);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return -1;
    return cpuSeconds(u);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds")
            seconds = std::max(2.0, std::atof(argv[++i]));
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    test::TempDir dir;
    const std::string mp3file = (dir.path() / "noise.mp3").string();
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                            "\"anoisesrc=color=pink:amplitude=0.4:duration=30\" -f lavfi -i "
                            "\"sine=frequency=330:duration=30\" -filter_complex amix=inputs=2 "
                            "-ar 44100 -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 "
                            "-id3v2_version 0 -f mp3 '" +
                            mp3file + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "bench_net_stream: the ffmpeg program could not encode the station\n");
        return 1;
    }
    const std::string mp3 = test::readFile(mp3file);
    ServerProcess server = startServer(mp3);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/live";

    int failures = 0;
    {
        engine::AudioEngine engine;
        std::printf("output: %s\n", engine.outputName().c_str());

        // Time to the first audible sample, over a few fresh connections.
        std::vector<double> firstSample;
        for (int run = 0; run < 5; ++run) {
            const auto t0 = Clock::now();
            const engine::Handle h = engine::createUrlStream(engine, url);
            if (!h) {
                std::fprintf(stderr, "open failed: %s\n", engine::lastUrlStreamError().c_str());
                stopServer(server);
                return 1;
            }
            engine.play(h);
            while (Clock::now() - t0 < 5s) {
                const auto level = engine.level(h);
                if (level && (level->left > 0 || level->right > 0))
                    break;
                std::this_thread::sleep_for(200us);
            }
            firstSample.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            engine.release(h);
        }
        std::sort(firstSample.begin(), firstSample.end());
        const double median = firstSample[firstSample.size() / 2];
        std::printf("open to first audible sample: median %.1f ms, worst %.1f ms (target < 300 "
                    "ms): %s\n",
                    median, firstSample.back(), firstSample.back() < 300 ? "ok" : "MISSED");
        failures += firstSample.back() < 300 ? 0 : 1;

        // Freeing a stream whose server went quiet.
        double worstFree = 0;
        for (int run = 0; run < 5; ++run) {
            const engine::Handle h = engine::createUrlStream(
                engine, "http://127.0.0.1:" + std::to_string(server.port) + "/stall");
            if (!h)
                continue;
            engine.play(h);
            std::this_thread::sleep_for(1500ms); // past the buffered second: stalled now
            const auto t0 = Clock::now();
            engine.release(h);
            worstFree = std::max(
                worstFree, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::printf("freeing a stalled stream: worst %.1f ms (target < 100 ms): %s\n", worstFree,
                    worstFree < 100 ? "ok" : "MISSED");
        failures += worstFree < 100 ? 0 : 1;

        // CPU while playing in real time.
        const engine::Handle h = engine::createUrlStream(engine, url);
        if (!h) {
            std::fprintf(stderr, "open failed: %s\n", engine::lastUrlStreamError().c_str());
            stopServer(server);
            return 1;
        }
        engine.play(h);
        const double cpu0 = selfCpu();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double cpu = selfCpu() - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double played = engine.position(h);
        engine.release(h);
        const double ours = cpu * 60 / wall;
        std::printf("tr engine: %.3f CPU s per minute (%.2f %% of a core), %.1f s played in "
                    "%.1f s\n",
                    ours, 100 * cpu / wall, played, wall);

        if (!haveMpv()) {
            std::printf("mpv: not installed, ratio skipped\n");
        } else {
            const double mpv = mpvCpu(url, seconds);
            if (mpv < 0) {
                std::printf("mpv: could not run, ratio skipped\n");
            } else {
                const double theirs = mpv * 60 / seconds;
                const double ratio = ours / theirs;
                std::printf("mpv --no-video --ao=null: %.3f CPU s per minute\n", theirs);
                std::printf("ratio tr/mpv: %.2f (target <= 0.50): %s\n", ratio,
                            ratio <= 0.5 ? "ok" : "MISSED");
                failures += ratio <= 0.5 ? 0 : 1;
            }
        }
    }
    stopServer(server);
    return failures == 0 ? 0 : 3;
}

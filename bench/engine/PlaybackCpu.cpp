// CPU cost of real-time playback: a 60 s MP3 on SDL's dummy output, against mpv playing the same
// file to its null output.   bench_engine_playback_cpu [SECONDS]

#include "engine/Fixtures.hpp"
#include "support/TempDir.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace tr::engine;

namespace {

double cpuSeconds(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double selfCpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpuSeconds(r);
}

// CPU seconds of `mpv` playing the file, or < 0 when mpv is not there.
double mpvCpu(const std::string& file) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("mpv", "mpv", "--no-video", "--ao=null", "--no-config", "--really-quiet",
               file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage r{};
    if (pid < 0 || wait4(pid, &status, 0, &r) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return cpuSeconds(r);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    tr::test::TempDir dir;
    auto file = dir.path() / "music.mp3";
    // Noise and tones, so that the encoder works as hard as on music.
    if (!tr::test::encodeSignal(file, "0.3*sin(2*PI*440*t)+0.1*random(0)-0.05", seconds,
                                "-c:a libmp3lame -b:a 192k")) {
        std::fprintf(stderr, "ffmpeg could not make the test file\n");
        return 1;
    }
    double engineCpu;
    {
        double before = selfCpu();
        AudioEngine engine;
        Handle h = engine.createFileStream(file.string());
        if (!h) {
            std::fprintf(stderr, "cannot open the file (error %d)\n",
                         static_cast<int>(engine.lastError()));
            return 1;
        }
        std::atomic<bool> ended{false};
        engine.setEndCallback(h, [&](Handle) { ended.store(true); });
        engine.play(h);
        while (!ended.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        engine.release(h);
        engineCpu = selfCpu() - before;
    }
    double mpv = mpvCpu(file.string());
    std::printf("engine (%s output): %.3f CPU s for %.0f s of MP3 (%.2f s a minute)\n", "dummy",
                engineCpu, seconds, engineCpu * 60 / seconds);
    if (mpv < 0) {
        std::printf("mpv not available: no reference ratio (goal: engine <= 0.25 x mpv)\n");
        return 0;
    }
    std::printf("mpv --ao=null: %.3f CPU s (%.2f s a minute)\n", mpv, mpv * 60 / seconds);
    std::printf("ratio engine/mpv: %.2f (goal <= 0.25)\n", engineCpu / mpv);
    return 0;
}

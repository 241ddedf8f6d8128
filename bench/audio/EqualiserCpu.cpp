// CPU cost of the equaliser: an MP3 played through the manual output as fast as it decodes,
// flat (no filter) and with all twelve filters of the equaliser, and the extra cost of the
// filters against the flat playback.   bench_equaliser_cpu [SECONDS]

#include "audio/Equaliser.hpp"
#include "engine/Engine.hpp"
#include "engine/Fixtures.hpp"
#include "support/TempDir.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tr;

namespace {

double selfCpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of decoding and mixing the whole file, with `filters` of the twelve attached.
double playCpu(const std::string& file, double seconds, int filters) {
    engine::EngineOptions options;
    options.output = engine::EngineOptions::Output::Manual;
    engine::AudioEngine engine(options);
    engine::Handle h = engine.createFileStream(file);
    if (!h) {
        std::fprintf(stderr, "cannot open the file (error %d)\n", int(engine.lastError()));
        std::exit(1);
    }
    for (int k = 0; k < filters; ++k)
        engine.addFilter(h, eqFilterParams(k, k % 2 ? -3.0f : 4.0f), 0);
    engine.play(h);
    std::vector<float> block(1024 * 2);
    const double before = selfCpu();
    for (long frames = 0; frames < long(seconds * 44100); frames += 1024)
        engine.pull(block.data(), 1024);
    return selfCpu() - before;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    test::TempDir dir;
    auto file = dir.path() / "music.mp3";
    // Noise and tones, so that the decoder works as hard as on music.
    if (!test::encodeSignal(file, "0.3*sin(2*PI*440*t)+0.1*random(0)-0.05", seconds + 1,
                            "-c:a libmp3lame -b:a 192k")) {
        std::fprintf(stderr, "ffmpeg could not make the test file\n");
        return 1;
    }
    // The best of three runs each, alternating, so that a busy moment of the machine counts
    // against neither side alone.
    double flat = 1e9, twelve = 1e9;
    for (int run = 0; run < 3; ++run) {
        flat = std::min(flat, playCpu(file.string(), seconds, 0));
        twelve = std::min(twelve, playCpu(file.string(), seconds, kEqGainCount));
    }
    std::printf("flat (no filter):  %.3f CPU s for %.0f s of MP3\n", flat, seconds);
    std::printf("twelve filters:    %.3f CPU s\n", twelve);
    std::printf("twelve filters cost %.3f x of the flat playback (target < 0.15); %.2f %% of one "
                "core in real time\n",
                (twelve - flat) / flat, 100.0 * (twelve - flat) / seconds);
    return 0;
}

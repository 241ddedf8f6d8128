// Audiobooks: a scan of 2,000 chapter files in 100 books (first scan, which measures every
// file, and a rescan of the unchanged tree), against a bare walk of the same tree and the
// engine opening each file once; how long the user-interface thread is held while the scan
// runs; and the start of a book, from the click to the first sound, against the engine's own
// create-and-play of the same file.

#include "audio/Lifecycle.hpp"
#include "audiobooks/BookFixture.hpp"
#include "audiobooks/Browser.hpp"
#include "audiobooks/Playback.hpp"
#include "audiobooks/Scanner.hpp"
#include "common/Log.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace tr;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Bench {
    RecordingUi ui;
    test::TempDir data;
    std::unique_ptr<App> app;
    Bench() {
        app = std::make_unique<App>(ui, data.str(), 5u);
        app->paths.dataFolder = data.str();
        app->audio.engineOptions.output = engine::EngineOptions::Output::Manual;
        app->settings.playbackSpeedPercent = 10;
        startAudio(*app);
    }
    ~Bench() {
        app->audiobooks.scan->abandon = true;
        app.reset();
    }
};

struct ScanRun {
    double totalMs = 0;
    double returnMs = 0;  // scanAudioBookFolders until it returned
    double longestMs = 0; // longest user-interface turn while the scan ran (posted work)
};

// Runs a scan as the window would: the user-interface thread turns every 10 ms and runs what
// was posted to it.
ScanRun runScan(Bench& b, const std::string& root, bool fromScratch) {
    ScanRun r;
    const auto start = Clock::now();
    scanAudioBookFolders(*b.app, {root}, fromScratch, false);
    r.returnMs = msSince(start);
    while (b.app->audiobooks.scanRunning) {
        const auto turn = Clock::now();
        b.ui.runPosted();
        r.longestMs = std::max(r.longestMs, msSince(turn));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.totalMs = msSince(start);
    return r;
}

std::vector<float> pullBlock(engine::AudioEngine& e, size_t frames) {
    std::vector<float> out(frames * 2);
    e.pull(out.data(), frames);
    return out;
}

bool audible(const std::vector<float>& v) {
    for (float x : v)
        if (std::fabs(x) > 1e-4f)
            return true;
    return false;
}

// Wall time from `start()` to the first audible 10 ms block the output takes.
template <typename F> double toFirstSound(engine::AudioEngine& e, F start) {
    const auto t = Clock::now();
    start();
    for (int i = 0; i < 500; ++i)
        if (audible(pullBlock(e, 441)))
            return msSince(t);
    return -1;
}

} // namespace

int main() {
    setLogSink([](bool, std::string_view) {}); // the scan logs every item
    const test::BookMedia& media = test::bookMedia();
    test::TempDir tree;
    for (int book = 0; book < 100; ++book) {
        const fs::path folder = tree.path() / ("Series " + std::to_string(book / 10)) /
                                ("Book " + std::to_string(book));
        fs::create_directories(folder);
        for (int ch = 1; ch <= 20; ++ch)
            fs::copy_file(media.sine3Mp3, folder / ("Chapter " + std::to_string(ch) + ".mp3"));
    }

    // Reference: a bare walk, and the engine opening and measuring each file once.
    auto t = Clock::now();
    int files = 0;
    for (auto& entry : fs::recursive_directory_iterator(tree.path()))
        files += entry.is_regular_file();
    const double walkMs = msSince(t);
    Bench ref;
    t = Clock::now();
    for (auto& entry : fs::recursive_directory_iterator(tree.path()))
        if (entry.is_regular_file()) {
            const auto h = ref.app->audio.engine->createDecodeStream(entry.path().string());
            ref.app->audio.engine->length(h);
            ref.app->audio.engine->release(h);
        }
    const double openMs = msSince(t);

    Bench b;
    const ScanRun first = runScan(b, tree.str(), true);
    const ScanRun again = runScan(b, tree.str(), false);
    size_t found = 0;
    for (const auto& s : b.app->audiobooks.library.audioBookSeries)
        for (const auto& bk : s.books)
            found += bk.files.size();
    std::printf("scan of %d chapter files in 100 books (%zu found)\n", files, found);
    std::printf("  reference: bare walk %.1f ms; engine opens each file once %.0f ms "
                "(%.2f ms a file)\n",
                walkMs, openMs, openMs / files);
    std::printf("  first scan   %7.0f ms  (%.2f ms a file, x%.2f the opens)\n", first.totalMs,
                first.totalMs / files, first.totalMs / openMs);
    std::printf("  rescan       %7.0f ms  (x%.1f the bare walk; nothing measured)\n", again.totalMs,
                again.totalMs / walkMs);
    std::printf("  user-interface thread: the call returns in %.2f ms; longest turn during the "
                "scans %.1f ms (the swap of the result)\n",
                std::max(first.returnMs, again.returnMs),
                std::max(first.longestMs, again.longestMs));

    // Book start: a click on a file in the browser until its first sound.
    Bench p;
    runScan(p, tree.str(), true);
    App& app = *p.app;
    engine::AudioEngine& e = *app.audio.engine;
    auto& lib = app.audiobooks.library;
    std::vector<double> click, resume, plain;
    for (int i = 0; i < 20; ++i) {
        const int s = i % 10, bk = (i / 2) % 10, f = i % 20;
        lib.audioBookSeries[size_t(s)].books[size_t(bk)].files[size_t(f)].lastPosition = 0;
        app.display.view.browserLevel = 2;
        app.display.view.chosenSeries = s;
        app.display.view.chosenBook = bk;
        app.display.view.browserPage[2] = 0;
        click.push_back(toFirstSound(e, [&] { selectAudioBookFile(app, s, bk, f); }));
        lib.audioBookSeries[size_t(s)].books[size_t(bk)].files[size_t(f)].lastPosition = 1.7;
        lib.audioBookSeries[size_t(s)].lastPlayedTime = 0;
        resume.push_back(toFirstSound(e, [&] { playAudioBookFile(app, s, bk, f); }));
        const std::string path =
            lib.audioBookSeries[size_t(s)].books[size_t(bk)].files[size_t(f)].filePath;
        engine::Handle h = 0;
        plain.push_back(toFirstSound(e, [&] {
            h = e.createFileStream(path);
            e.play(h);
        }));
        e.release(h);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("book start, click to first sound (median of 20, speed +10 %%):\n");
    std::printf("  reference: the engine's create-and-play of the file %.2f ms\n", median(plain));
    std::printf("  a file picked in the browser      %.2f ms  (x%.2f)\n", median(click),
                median(click) / median(plain));
    std::printf("  resumed at 1.7 s (seek)           %.2f ms  (x%.2f)\n", median(resume),
                median(resume) / median(plain));
    return 0;
}

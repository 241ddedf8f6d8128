#include "audiobooks/BookFixture.hpp"

#include "audio/Lifecycle.hpp"
#include "audiobooks/Scanner.hpp"
#include "common/Log.hpp"
#include "engine/Fixtures.hpp"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace tr::test {
namespace fs = std::filesystem;
namespace {

// 2026-01-01 00:00:00 UTC: every item of a fresh tree.
constexpr int64_t kTreeTime = 1767225600;

fs::path mediaRoot() {
#ifdef TR_BOOK_MEDIA_DIR
    return fs::path(TR_BOOK_MEDIA_DIR);
#else
    static TempDir dir;
    return dir.path();
#endif
}

BookMedia makeMedia() {
    const fs::path root = mediaRoot();
    fs::create_directories(root);
    const int lockFd = ::open((root / ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lockFd >= 0)
        ::flock(lockFd, LOCK_EX);
    BookMedia m;
    m.sine3Mp3 = root / "sine3.mp3";
    m.sine2Ogg = root / "sine2.ogg";
    m.sine40Mp3 = root / "sine40.mp3";
    m.marked = root / "marked.m4b";
    m.broken = root / "broken.mp3";
    if (!fs::exists(root / "ready")) {
        const std::string tone = "0.5*sin(2*PI*440*t)";
        encodeSignal(m.sine3Mp3, tone, 3.0, "-c:a libmp3lame -b:a 96k");
        encodeSignal(m.sine2Ogg, tone, 2.0, "-c:a libvorbis");
        encodeSignal(m.sine40Mp3, tone, 40.0, "-c:a libmp3lame -b:a 96k");
        const fs::path meta = root / "chapters.txt";
        std::ofstream(meta) << ";FFMETADATA1\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=Opening\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=Middle\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4000\nEND=6000\ntitle=End\n";
        encodeSignal(m.marked, tone, 6.0,
                     "-i '" + meta.string() + "' -map 0 -map_chapters 1 -c:a aac -f mp4");
        std::ofstream(m.broken) << std::string(4096, 'x');
        std::ofstream(root / "ready") << "ok";
    }
    if (lockFd >= 0)
        ::close(lockFd);
    return m;
}

void put(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

} // namespace

const BookMedia& bookMedia() {
    static const BookMedia m = makeMedia();
    return m;
}

void touch(const fs::path& p, int seconds) {
    using namespace std::chrono;
    const auto sys = system_clock::time_point(std::chrono::seconds(kTreeTime + seconds));
    fs::last_write_time(p, file_clock::from_sys(sys));
}

void buildTree(const fs::path& root) {
    const BookMedia& m = bookMedia();
    const fs::path series = root / "Séries Ünö";
    put(m.sine3Mp3, series / "Book A" / "Chapter 10.mp3");
    put(m.sine3Mp3, series / "Book A" / "Chapter 2.mp3");
    put(m.sine3Mp3, series / "Book A" / "Chapter 1.mp3");
    put(m.sine3Mp3, series / "Book A" / "extra" / "Ch 3.mp3");
    put(m.sine3Mp3, series / "Book B" / "zeta.mp3");
    put(m.sine2Ogg, series / "Book B" / "Alpha.ogg");
    put(m.sine3Mp3, series / "Book B" / "beta.mp3");
    put(m.sine3Mp3, root / "Solo" / "Chapter 1.mp3");
    put(m.sine3Mp3, root / "Solo" / "Chapter 2.mp3");
    put(m.marked, root / "Marked" / "Boxed" / "boxed.m4b");
    put(m.broken, root / "Broken" / "Mixed" / "broken.mp3");
    put(m.sine3Mp3, root / "Broken" / "Mixed" / "Chapter 1.mp3");
    put(m.sine3Mp3, root / "Upper" / "Loud" / "CHAPTER 1.MP3");
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it)
        touch(it->path(), 0);
}

// --- BookFixture --------------------------------------------------------------------------------

BookFixture::BookFixture() {
    bookMedia();
    app = std::make_unique<App>(ui, data.str(), 77u);
    app->paths.dataFolder = data.str();
    app->audio.engineOptions.output = engine::EngineOptions::Output::Manual;
    app->settings.playbackSpeedPercent = 0;
    app->settings.audioBookDirectoryPaths = {books.str()};
}

BookFixture::~BookFixture() {
    app->audiobooks.scan->abandon = true;
    app.reset();
}

void BookFixture::startEngine() {
    ASSERT_TRUE(startAudio(*app));
}

void BookFixture::finishScan() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app->audiobooks.scanRunning && std::chrono::steady_clock::now() < until) {
        ui.runPosted();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(app->audiobooks.scanRunning) << "the scan did not finish";
}

void BookFixture::scanTree(bool fromScratch) {
    if (!fs::exists(books.path() / "Solo"))
        buildTree(books.path());
    ASSERT_TRUE(scanAudioBookFolders(*app, {books.str()}, fromScratch, false));
    finishScan();
}

std::vector<float> BookFixture::pullSeconds(double seconds) {
    std::vector<float> all;
    const std::size_t step = 441; // 10 ms
    std::vector<float> block(step * 2);
    for (double done = 0; done < seconds; done += 0.01) {
        if (app->audio.engine)
            app->audio.engine->pull(block.data(), step);
        all.insert(all.end(), block.begin(), block.end());
        ui.runPosted();
        // A stream that reached its end reports it from an engine thread: on a loaded machine
        // that may come a moment later. Audio time stands still until it has been delivered.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (app->audio.engine && app->audio.bookStream != 0 &&
               app->audio.engine->channelState(app->audio.bookStream) ==
                   engine::ChannelState::Stopped &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ui.runPosted();
        }
    }
    return all;
}

int BookFixture::seriesIndex(const std::string& name) const {
    const auto& list = app->audiobooks.library.audioBookSeries;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].seriesName == name)
            return int(i);
    return -1;
}

int BookFixture::bookIndex(int series, const std::string& title) const {
    if (series < 0)
        return -1;
    const auto& list = app->audiobooks.library.audioBookSeries[size_t(series)].books;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].title == title)
            return int(i);
    return -1;
}

int BookFixture::fileIndex(int series, int book, const std::string& fileName) const {
    if (series < 0 || book < 0)
        return -1;
    const auto& files =
        app->audiobooks.library.audioBookSeries[size_t(series)].books[size_t(book)].files;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].fileName == fileName)
            return int(i);
    return -1;
}

} // namespace tr::test

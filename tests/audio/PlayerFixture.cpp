#include "audio/PlayerFixture.hpp"

#include "audio/Lifecycle.hpp"
#include "audio/Loader.hpp"
#include "audio/Loudness.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "engine/Fixtures.hpp"
#include "library/Lifecycle.hpp"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tr::test {
namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

std::vector<MidiNote> steadyNotes(double seconds) {
    // 120 beats a minute at 480 ticks a beat: a note on every beat.
    std::vector<MidiNote> notes;
    for (int beat = 0; beat < int(seconds * 2); ++beat)
        notes.push_back({beat * 480, 440, 60 + beat % 12, 100, 0});
    return notes;
}

// The build folder keeps one generated set for every test program (CTest runs each test in a
// process of its own); a lock file lets parallel test processes share it.
fs::path mediaRoot() {
#ifdef TR_MEDIA_CACHE_DIR
    return fs::path(TR_MEDIA_CACHE_DIR);
#else
    static TempDir dir; // lives until the program ends
    return dir.path();
#endif
}

MediaSet makeMedia() {
    const fs::path root = mediaRoot();
    fs::create_directories(root);
    const int lockFd = ::open((root / ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lockFd >= 0)
        ::flock(lockFd, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0)
                ::close(fd); // releases the lock
        }
    } unlock{lockFd};
    const bool ready = fs::exists(root / "ready");

    MediaSet m;
    m.folder = root / "music";
    fs::create_directories(m.folder / "Mixed");
    auto at = [&](const char* name) { return (m.folder / "Mixed" / name).string(); };
    m.mp3 = at("tone_a.mp3");
    m.flac = at("tone_b.flac");
    m.m4a = at("tone_c.m4a");
    m.midi = at("tune.mid");
    m.module = at("beat.mod");
    m.shortMp3 = at("short.mp3");
    m.loudMp3 = at("loud.mp3");
    m.quietMp3 = at("quiet.mp3");
    m.brokenMp3 = at("broken.mp3");
    fs::path fonts = root / "soundfonts";
    m.soundfontFolder = fonts.string();
    m.timSoundfont = (fonts / "TimGM6mb.sf2").string();
    m.squareSoundfont = (fonts / "square.sf2").string();
    if (ready)
        return m;

    bool ok = encodeSignal(m.mp3, "0.4*sin(2*PI*440*t)", 40) &&
              encodeSignal(m.flac, "0.4*sin(2*PI*550*t)", 40) &&
              encodeSignal(m.m4a, "0.4*sin(2*PI*660*t)", 40) &&
              encodeSignal(m.shortMp3, "0.4*sin(2*PI*330*t)", 10) &&
              encodeSignal(m.loudMp3, "0.5*sin(2*PI*440*t)", 40) &&
              encodeSignal(m.quietMp3, "0.125*sin(2*PI*440*t)", 40);
    if (!ok)
        ADD_FAILURE() << "ffmpeg could not make the fixtures";
    writeBytes(m.midi, makeMidiFile(steadyNotes(40)));
    writeBytes(m.module, makeProTrackerModule(320));
    writeBytes(m.brokenMp3, std::vector<std::uint8_t>(4096, 0x5A));

    fs::create_directories(fonts);
    std::error_code ec;
    fs::remove(m.timSoundfont, ec);
    fs::create_symlink(kTimSoundfont, m.timSoundfont);
    writeBytes(m.squareSoundfont, makeSquareSoundfont());
    writeBytes(fonts / "upper.SF2", makeSquareSoundfont());
    if (ok)
        writeBytes(root / "ready", {});
    return m;
}

} // namespace

const MediaSet& media() {
    static const MediaSet set = makeMedia();
    return set;
}

// --- VirtualClock ---------------------------------------------------------------------------

void VirtualClock::advance(int64_t frames) {
    {
        std::lock_guard lock(mutex_);
        frames_ += frames;
    }
    changed_.notify_all();
}

void VirtualClock::sleepMs(int ms) {
    std::unique_lock lock(mutex_);
    const int64_t deadline = frames_ + int64_t(ms) * kRate / 1000;
    deadlines_.push_back(deadline);
    changed_.wait(lock, [&] { return stopped_ || frames_ >= deadline; });
    deadlines_.erase(std::find(deadlines_.begin(), deadlines_.end(), deadline));
    changed_.notify_all();
}

void VirtualClock::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

int64_t VirtualClock::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

int VirtualClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(deadlines_.size());
}

void VirtualClock::settle() {
    std::unique_lock lock(mutex_);
    auto nobodyDue = [&] {
        for (int64_t d : deadlines_)
            if (d <= frames_)
                return false;
        return true;
    };
    if (nobodyDue())
        return;
    changed_.wait_for(lock, std::chrono::seconds(2), nobodyDue);
    lock.unlock();
    // A woken worker needs a moment to take its lock and free its pair.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// --- CapturedLog ----------------------------------------------------------------------------

CapturedLog::CapturedLog() {
    setLogSink([this](bool, std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    });
}

CapturedLog::~CapturedLog() {
    setLogSink({});
}

int CapturedLog::count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const std::string& l : lines_)
        if (l.find(text) != std::string::npos)
            ++n;
    return n;
}

bool CapturedLog::hasLine(std::string_view line) const {
    std::lock_guard lock(mutex_);
    for (const std::string& l : lines_)
        if (l == line)
            return true;
    return false;
}

std::vector<std::string> CapturedLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void CapturedLog::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

// --- PlayerFixture --------------------------------------------------------------------------

PlayerFixture::PlayerFixture() {
    media();
    app = std::make_unique<App>(ui, data.str(), 4242u);
    app->paths.dataFolder = data.str();
    app->paths.soundFontDirectoryPath = media().soundfontFolder;
    MusicSettings& s = app->settings;
    s.FADE_DURATION_MS = 300;
    s.songPlayDurationMin = 3;
    s.songPlayDurationMax = 4;
    s.directoryPaths = {media().folder.string()};
    app->audio.engineOptions.output = engine::EngineOptions::Output::Manual;
    app->audio.sleep = [this](int ms) {
        if (std::this_thread::get_id() == testThread_)
            pullMs(ms);
        else
            clock.sleepMs(ms);
    };
    // Statistics count items that played 10 s or more; this clock runs six times faster than
    // the audio, so the 3 to 4 s excerpts of these tests (which the end-of-song check ends up
    // to a second early) count.
    app->stations.stats.clock = [this] { return clock.frames() * 6 * kTicksPerSecond / kRate; };
}

PlayerFixture::~PlayerFixture() {
    clock.stop();
    app.reset(); // waits for the workers
}

void PlayerFixture::useLibrary(const std::vector<std::vector<std::string>>& playlists) {
    Library lib;
    for (const auto& paths : playlists) {
        Playlist p;
        p.albumName = "Mixed";
        for (const std::string& path : paths) {
            Song song;
            song.songPath = path;
            std::string ext = fs::path(path).extension().string();
            for (char& c : ext)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            song.musicType = musicTypeForExtension(ext).value_or(MusicType::Mp3);
            p.songs.push_back(song);
        }
        p.songTotal = int32_t(p.songs.size());
        lib.push_back(std::move(p));
    }
    app->library.playlists = std::move(lib);
    app->settings.rawMIDI = app->settings.rawMP3 = app->settings.rawTracker = 50;
    app->settings.rawFav = 0;
    app->settings.rawRadio = 0;
    recountLibrary(*app);
}

void PlayerFixture::startAudioOnly() {
    ASSERT_TRUE(startAudio(*app));
    ASSERT_GT(findSoundfonts(*app), 0);
    ASSERT_TRUE(pickInitialSoundfont(*app));
    applyStartupVolume(*app);
}

void PlayerFixture::startPlaying() {
    startAudioOnly();
    startPlayback(*app);
    EXPECT_TRUE(settleLoad());
    // The first song's fade-in measures on a worker: its audio time passes here until it is
    // done (bounded by wall time, not by pulls: on a loaded machine the worker may fall behind
    // any number of pulls, and one left sleeping on this clock would hold the app's exit).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app->audio.raisesRunning.load() > 0 && std::chrono::steady_clock::now() < until)
        pullMs(10);
}

void PlayerFixture::change() {
    changeSong(*app);
    EXPECT_TRUE(settleLoad());
}

bool PlayerFixture::settleLoad() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ui.runPosted();
    while (loadPending(*app)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ui.runPosted();
    }
    return true;
}

std::vector<float> PlayerFixture::pullMs(int ms) {
    if (holdClockForLoads)
        settleLoad();
    const std::size_t frames = std::size_t(ms) * kRate / 1000;
    std::vector<float> out(frames * 2, 0.0f);
    if (app->audio.engine)
        app->audio.engine->pull(out.data(), frames);
    clock.advance(int64_t(frames));
    clock.settle();
    // A release or fade-in worker that is running but not sleeping on the clock (just started,
    // or woken and freeing its pair or reading a level) must get there before audio time moves
    // on; on a loaded machine it may not have been scheduled yet. Pulls do not wait for any
    // thread (the manual output decodes on the pulling thread), so without this wait a fast
    // decoder plays a whole song before a new worker reaches its first sleep.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto workerAwake = [&] {
        return (app->stations.player.sequencer.releaseInProgress.load() != 0 ||
                app->audio.raisesRunning.load() > 0) &&
               clock.sleepers() == 0;
    };
    while (workerAwake() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ui.runPosted(); // what the window's event loop does between timer ticks
    return out;
}

void PlayerFixture::tick() {
    if (app->audio.loudness.realTimeVolume)
        loudnessStep(*app);
    checkSongEnd(*app);
}

void PlayerFixture::run(double seconds) {
    runUntil([] { return false; }, seconds);
}

bool PlayerFixture::runUntil(const std::function<bool()>& done, double maxSeconds) {
    const int64_t end = clock.frames() + int64_t(maxSeconds * kRate);
    while (clock.frames() < end) {
        if (done())
            return true;
        pullMs(10);
        if (clock.frames() >= nextTickFrame) {
            nextTickFrame = clock.frames() + kRate / 4;
            tick();
        }
    }
    return done();
}

bool PlayerFixture::waitForRelease() {
    const int64_t end = clock.frames() + 10 * kRate;
    while (clock.frames() < end) {
        if (app->stations.player.sequencer.releaseInProgress.load() == 0)
            return true;
        pullMs(10);
    }
    return false;
}

bool PlayerFixture::waitForSoundfonts() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app->audio.soundfonts.loadsInFlight > 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ui.runPosted();
    }
    return true;
}

Handle PlayerFixture::playing() {
    // What a test reads after an operation that changes songs is the item it brings.
    if (holdClockForLoads)
        settleLoad();
    return playingHandle(*app);
}

} // namespace tr::test

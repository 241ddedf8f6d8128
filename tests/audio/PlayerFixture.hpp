#pragma once
// A player on the engine's manual output: a fresh application with a generated library, a
// virtual clock that the test drives by pulling output, and the timer-1 duties (loudness step,
// end-of-song check) run every 250 ms of that clock. Workers sleep on the same clock, so a
// 300 ms fade takes 300 ms of pulled audio however loaded the machine is.

#include "app/App.hpp"
#include "audio/AudioState.hpp"
#include "common/Log.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tr::test {

// Files generated once per test program (ffmpeg sines, a MIDI file, a module, soundfonts).
struct MediaSet {
    std::filesystem::path folder;
    std::string mp3, flac, m4a, midi, module; // 40 s each (the module 38 s)
    std::string shortMp3;                     // 10 s
    std::string loudMp3, quietMp3;            // 40 s sines 12 dB apart
    std::string brokenMp3;                    // not audio
    std::string soundfontFolder; // TimGM6mb.sf2, square.sf2, and "upper.SF2" that must be ignored
    std::string timSoundfont, squareSoundfont;
};
const MediaSet& media();

// Audio time in frames, advanced by the test's pulls; worker sleeps wait on it.
class VirtualClock {
public:
    void advance(int64_t frames);
    // Returns once `ms` of audio time has been pulled, or at once after stop().
    void sleepMs(int ms);
    void stop();
    int64_t frames() const;
    // How many threads are sleeping on the clock now.
    int sleepers() const;
    // Waits (up to 2 s of real time) until no sleeper's deadline lies in the past.
    void settle();

private:
    mutable std::mutex mutex_; // protects everything below
    std::condition_variable changed_;
    int64_t frames_ = 0;
    bool stopped_ = false;
    std::vector<int64_t> deadlines_;
};

// Captures the diagnostic lines written while it lives.
class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    int count(std::string_view text) const; // lines that contain `text`
    bool hasLine(std::string_view line) const;
    std::vector<std::string> lines() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture();
    ~PlayerFixture() override;

    // Replaces the library: one playlist per list of paths; counts and kind weights follow.
    void useLibrary(const std::vector<std::vector<std::string>>& playlists);
    // Starts the engine on the manual output and picks the first soundfont; no playback yet.
    void startAudioOnly();
    // startAudioOnly, then the first song (waiting for its load).
    void startPlaying();
    // A song change, waiting for its load to finish.
    void change();
    // Waits (real time) for a running song-change load and runs what it posts, as the window's
    // event loop would; false when it has not finished in 20 s.
    bool settleLoad();

    engine::AudioEngine& eng() { return *app->audio.engine; }
    // Pulls `ms` of output (through the virtual clock); returns the mixed frames.
    std::vector<float> pullMs(int ms);
    // Pulls `seconds` of output in 10 ms steps, running timer 1 every 250 ms.
    void run(double seconds);
    // One timer-1 tick: the loudness step and the end-of-song check.
    void tick();
    // Pulls until `done` holds; false after `maxSeconds` of audio without it.
    bool runUntil(const std::function<bool()>& done, double maxSeconds);
    // Pulls until no release worker waits any more.
    bool waitForRelease();
    // Waits (real time) for soundfonts loading on workers and applies them, as the window's
    // event loop would.
    bool waitForSoundfonts();

    // Settles a running load first (unless holdClockForLoads is off).
    Handle playing();

    // pullMs waits for a running load before it moves audio time on, so that a load takes no
    // audio time. Tests of what plays during a slow load switch it off.
    bool holdClockForLoads = true;

    RecordingUi ui;
    TempDir data;
    VirtualClock clock;
    CapturedLog log;
    std::unique_ptr<App> app;
    int64_t nextTickFrame = 0;

private:
    std::thread::id testThread_ = std::this_thread::get_id();
};

} // namespace tr::test

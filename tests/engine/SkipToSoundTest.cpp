// A start in silence moves on to the music: every kind of stream with 20 s of silence and then
// sound, started in the silence, plays sound at once; one silent throughout stays where it was.

#include "engine/Fixtures.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tr::engine;
using namespace tr::test;

namespace {

constexpr double kSilence = 20.0;

class SkipToSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const std::string late = "if(gte(t,20),0.5*sin(2*PI*440*t),0)";
        ASSERT_TRUE(encodeSignal(path("late.mp3"), late, 40.0, "-c:a libmp3lame -b:a 192k"));
        ASSERT_TRUE(encodeSignal(path("late.flac"), late, 40.0, "-c:a flac"));
        ASSERT_TRUE(encodeSignal(path("late.m4a"), late, 40.0, "-c:a aac -b:a 192k"));
        ASSERT_TRUE(encodeSignal(path("silent.flac"), "0", 40.0, "-c:a flac"));
        // 480 ticks = 0.5 s: notes from tick 19200 (20 s) on.
        std::vector<MidiNote> notes;
        for (int i = 0; i < 20; ++i)
            notes.push_back({19200 + i * 960, 900, 60 + i % 12});
        writeBytes(path("late.mid"), makeMidiFile(notes));
        // 0.12 s a row: 167 empty rows are 20.04 s.
        writeBytes(path("late.mod"), makeProTrackerModule(167 + 128, 167));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string path(const char* name) { return (dir_->path() / name).string(); }
    void SetUp() override {
        Handle tim = engine_.openSoundfont(kTimSoundfont);
        ASSERT_NE(tim, 0u);
        ASSERT_TRUE(engine_.setDefaultSoundfont(tim));
    }
    static TempDir* dir_;
    AudioEngine engine_{EngineOptions{EngineOptions::Output::Manual}};
};
TempDir* SkipToSound::dir_ = nullptr;

TEST_F(SkipToSound, EveryKindStartedInItsSilencePlaysSoundAtOnce) {
    struct Case {
        const char* file;
        double onset; // where the sound starts
    };
    const Case cases[] = {
        {"late.mp3", kSilence}, {"late.flac", kSilence},  {"late.m4a", kSilence},
        {"late.mid", kSilence}, {"late.mod", 167 * 0.12},
    };
    for (const Case& c : cases) {
        for (double from : {0.0, 7.3, 19.5}) {
            SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(from));
            const bool module = std::string(c.file).ends_with(".mod");
            Handle h = module ? engine_.createModuleStream(path(c.file))
                              : engine_.createFileStream(path(c.file));
            ASSERT_NE(h, 0u);
            ASSERT_TRUE(engine_.seek(h, from));
            const double at = engine_.skipToSound(h, 30.0);
            // The first sound: the tone's first non-zero samples, a note's attack.
            EXPECT_GT(at, c.onset - 0.1);
            EXPECT_LT(at, c.onset + 0.1);
            EXPECT_NEAR(engine_.position(h), at, 0.001);
            ASSERT_TRUE(engine_.play(h));
            // Through the mixer: the first 50 ms are sound, not silence.
            std::vector<float> first = pullSeconds(engine_, 0.05);
            EXPECT_GT(peak(first), 0.01f);
            std::vector<float> later = pullSeconds(engine_, 0.5);
            EXPECT_GT(peak(later), 0.02f);
            EXPECT_GT(engine_.position(h), at + 0.5);
            engine_.release(h);
        }
    }
}

TEST_F(SkipToSound, SilenceBeyondTheLookAheadOrToTheEndLeavesTheStartAlone) {
    struct Case {
        const char* file;
        double from, lookAhead;
    };
    const Case cases[] = {
        {"silent.flac", 3.0, 30.0}, // silent to its end
        {"late.flac", 2.0, 10.0},   // the sound lies beyond the look-ahead
        {"late.mid", 2.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Handle h = engine_.createFileStream(path(c.file));
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(engine_.seek(h, c.from));
        EXPECT_LT(engine_.skipToSound(h, c.lookAhead), 0.0);
        EXPECT_EQ(engine_.lastError(), EngineError::Position);
        EXPECT_NEAR(engine_.position(h), c.from, 0.02);
        ASSERT_TRUE(engine_.play(h));
        pullSeconds(engine_, 0.2);
        EXPECT_NEAR(engine_.position(h), c.from + 0.2, 0.03); // plays on from there
        engine_.release(h);
    }
    EXPECT_LT(engine_.skipToSound(12345, 30.0), 0.0);
    EXPECT_EQ(engine_.lastError(), EngineError::BadHandle);
}

} // namespace

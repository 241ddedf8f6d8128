// MIDI streams and soundfonts, tracker modules, tempo streams.

#include "engine/Fixtures.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

using namespace tr::engine;
using namespace tr::test;

namespace {

class Synth : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        // A4 held for 4 s at 120 BPM (480 ticks = 0.5 s).
        writeBytes(dir_->path() / "a4.mid", makeMidiFile({{0, 480 * 8, 69}}));
        // Tempo doubles after two beats: 2 beats at 0.5 s + 4 beats at 0.25 s = 2 s.
        writeBytes(dir_->path() / "tempo.mid",
                   makeMidiFile({{0, 480 * 6, 60}}, {{0, 500000}, {960, 250000}}));
        // Short notes back to back, for the soundfont swap.
        std::vector<MidiNote> run;
        for (int i = 0; i < 120; ++i)
            run.push_back({i * 240, 240, 69});
        writeBytes(dir_->path() / "run.mid", makeMidiFile(run, {}, 73)); // 30 s of flute
        writeBytes(dir_->path() / "square73.sf2", makeSquareSoundfont(73));
        writeBytes(dir_->path() / "square.sf2", makeSquareSoundfont());
        writeBytes(dir_->path() / "tune.mod", makeProTrackerModule(64));
        ASSERT_TRUE(encodeSignal(dir_->path() / "sine.flac", "0.5*sin(2*PI*440*t)", 4.0));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string path(const char* name) { return (dir_->path() / name).string(); }
    void SetUp() override {
        tim_ = engine_.openSoundfont(kTimSoundfont);
        ASSERT_NE(tim_, 0u);
        ASSERT_TRUE(engine_.setDefaultSoundfont(tim_));
    }
    static TempDir* dir_;
    AudioEngine engine_{EngineOptions{EngineOptions::Output::Manual}};
    Handle tim_ = 0;
};
TempDir* Synth::dir_ = nullptr;

TEST_F(Synth, MidiFilePlaysItsNoteWithTheDefaultSoundfont) {
    for (bool viaFileStream : {false, true}) {
        Handle h = viaFileStream ? engine_.createFileStream(path("a4.mid"))
                                 : engine_.createMidiStream(path("a4.mid"));
        ASSERT_NE(h, 0u);
        EXPECT_EQ(engine_.streamKind(h), StreamKind::Midi);
        EXPECT_EQ(engine_.streamSoundfont(h), tim_);
        EXPECT_GE(engine_.length(h), 4.0); // the last event, then the note's release
        EXPECT_LT(engine_.length(h), 8.0);
        engine_.play(h);
        pullSeconds(engine_, 0.2);
        auto s = pullSeconds(engine_, 1.0);
        EXPECT_NEAR(strongestFrequency(s, 100, 2000, 1), 440, 3);
        EXPECT_GT(peak(s), 0.02f);
        engine_.release(h);
    }
}

TEST_F(Synth, MidiLengthFollowsTheTempoMapAndSeekIsExact) {
    Handle h = engine_.createMidiStream(path("tempo.mid"));
    ASSERT_NE(h, 0u);
    const double length = engine_.length(h);
    EXPECT_GE(length, 2.0); // the tempo map's 2 s, then the release of the last note
    EXPECT_LT(length, 6.0);
    engine_.play(h);
    ASSERT_TRUE(engine_.seek(h, 1.5));
    EXPECT_NEAR(engine_.position(h), 1.5, 0.001);
    // The held note sounds again right after the seek.
    auto s = pullSeconds(engine_, 0.2);
    EXPECT_GT(peak(s), 0.01f);
    pullSeconds(engine_, length - 1.7 + 0.1);
    EXPECT_EQ(engine_.channelState(h), ChannelState::Stopped);
    EXPECT_TRUE(engine_.hasEnded(h));
    EXPECT_NEAR(engine_.position(h), length, 0.001);
    engine_.release(h);
}

TEST_F(Synth, TwoSoundfontsSoundDifferent) {
    Handle square = engine_.openSoundfont(path("square.sf2"));
    ASSERT_NE(square, 0u);
    auto render = [&](Handle font) {
        engine_.setDefaultSoundfont(font);
        Handle h = engine_.createMidiStream(path("a4.mid"));
        EXPECT_NE(h, 0u);
        EXPECT_EQ(engine_.streamSoundfont(h), font);
        engine_.play(h);
        pullSeconds(engine_, 0.3);
        auto s = pullSeconds(engine_, 0.5);
        engine_.release(h);
        return s;
    };
    auto piano = render(tim_);
    auto sq = render(square);
    // A square wave is rich in odd harmonics; a piano's third harmonic is far weaker.
    double pianoThird = bandDb(piano, 1323) - bandDb(piano, 441);
    double squareThird = bandDb(sq, 1323) - bandDb(sq, 441);
    EXPECT_NEAR(squareThird, -9.5, 2.0); // 1/3 amplitude
    EXPECT_LT(pianoThird, squareThird - 6);
}

TEST_F(Synth, SoundfontSwapDuringPlaybackLeavesNoGap) {
    Handle square = engine_.openSoundfont(path("square73.sf2"));
    ASSERT_NE(square, 0u);
    Handle h = engine_.createMidiStream(path("run.mid"));
    ASSERT_NE(h, 0u);
    engine_.play(h);
    std::vector<float> all;
    auto pullBlock = [&] {
        auto b = pullFrames(engine_, 1024);
        all.insert(all.end(), b.begin(), b.end());
    };
    for (int i = 0; i < 20; ++i)
        pullBlock();
    ASSERT_TRUE(engine_.setStreamSoundfont(h, square));
    EXPECT_EQ(engine_.streamSoundfont(h), square);
    // Pull on (as the output's clock would) until the square wave's odd harmonics show.
    auto squareNow = [&] {
        std::vector<float> recent(all.end() - 8192 * 2, all.end());
        return bandDb(recent, 1323) - bandDb(recent, 441) > -13;
    };
    EXPECT_FALSE(squareNow()) << "a flute is nearly a sine";
    int blocks = 0;
    while (!squareNow() && blocks < 500) {
        pullBlock();
        ++blocks;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(squareNow());
    for (int i = 0; i < 20; ++i)
        pullBlock();
    std::size_t quiet = 0, longest = 0;
    for (std::size_t i = 4410; i < all.size() / 2; ++i) {
        quiet = std::abs(all[i * 2]) < 1e-4f ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    EXPECT_LE(longest, 1024u);
    engine_.release(h);
}

// Streams opened and freed, soundfonts loaded and freed, and a playing stream's soundfont
// replaced, all at once on several threads while the output renders. Every call succeeds and
// nothing stays open; the sanitizer builds catch a race or a use after free in here.
TEST_F(Synth, StreamsAndSoundfontsFromSeveralThreadsAtOnce) {
    constexpr int kRounds = 4;
    Handle playing = engine_.createMidiStream(path("run.mid"), true);
    ASSERT_NE(playing, 0u);
    ASSERT_TRUE(engine_.play(playing));
    std::atomic<int> failures{0};
    auto check = [&](bool ok) {
        if (!ok)
            ++failures;
    };
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    auto spawn = [&](auto work) {
        threads.emplace_back([&finished, work] {
            work();
            ++finished;
        });
    };
    // Streams of the default soundfont: each takes the spare synth and asks for the next one.
    for (int t = 0; t < 2; ++t)
        spawn([&] {
            for (int i = 0; i < kRounds; ++i) {
                Handle h = engine_.createMidiStream(path("a4.mid"));
                check(h != 0);
                check(engine_.play(h));
                check(engine_.release(h));
            }
        });
    // Soundfonts loaded and freed, each the default for a moment (its spare is built, then
    // dropped); the default itself is never left empty.
    spawn([&] {
        for (int i = 0; i < kRounds; ++i) {
            Handle f = engine_.openSoundfont(i % 2 ? kTimSoundfont : path("square.sf2"));
            check(f != 0);
            check(engine_.setDefaultSoundfont(f));
            check(engine_.setDefaultSoundfont(tim_));
            check(engine_.release(f));
        }
    });
    // The playing stream's soundfont replaced over and over, each font's handle freed at once
    // (the swap keeps its own reference).
    Handle lastFont = 0;
    spawn([&] {
        for (int i = 0; i < kRounds; ++i) {
            Handle f = engine_.openSoundfont(i % 2 ? path("square73.sf2") : kTimSoundfont);
            check(f != 0);
            check(engine_.setStreamSoundfont(playing, f));
            check(engine_.release(f));
            lastFont = f;
        }
    });
    // This thread renders meanwhile, as the output would.
    while (finished.load() < static_cast<int>(threads.size()))
        pullFrames(engine_, 2048);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(engine_.streamSoundfont(playing), lastFont);
    EXPECT_EQ(engine_.channelState(playing), ChannelState::Playing);
    EXPECT_TRUE(engine_.release(playing));
    EXPECT_EQ(engine_.openStreamCount(), 0);
}

TEST_F(Synth, MidiWithoutSoundfontOrNotesFails) {
    engine_.setDefaultSoundfont(0);
    EXPECT_EQ(engine_.createMidiStream(path("a4.mid")), 0u);
    EXPECT_EQ(engine_.lastError(), EngineError::NoSoundfont);
    engine_.setDefaultSoundfont(tim_);

    TempDir d;
    auto good = makeMidiFile({{0, 480, 60}});
    writeBytes(d.path() / "nonotes.mid", makeMidiFile({}));
    writeBytes(d.path() / "header.mid", {good.begin(), good.begin() + 14});
    writeBytes(d.path() / "junk.mid", std::vector<std::uint8_t>(3000, 0x5A));
    auto bad = good;
    bad[9] = 7; // format 7
    writeBytes(d.path() / "format.mid", bad);
    for (const char* name :
         {"nonotes.mid", "header.mid", "junk.mid", "format.mid", "missing.mid"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(engine_.createMidiStream((d.path() / name).string()), 0u);
        EXPECT_NE(engine_.lastError(), EngineError::Ok);
    }
    // A file cut inside its note track plays what is there.
    auto two = makeMidiFile({{0, 480, 60}, {480, 480, 64}});
    writeBytes(d.path() / "cut.mid", {two.begin(), two.end() - 6});
    Handle h = engine_.createMidiStream((d.path() / "cut.mid").string());
    EXPECT_NE(h, 0u);
    engine_.release(h);
    EXPECT_EQ(engine_.openSoundfont(path("a4.mid")), 0u);
    EXPECT_EQ(engine_.openSoundfont((d.path() / "nothing.sf2").string()), 0u);
    EXPECT_EQ(engine_.lastError(), EngineError::FileOpen);
    EXPECT_EQ(engine_.openStreamCount(), 0);
}

// A soundfont is one bank in memory whatever reaches it: its real name, a link to it (the
// system folder's default-GM.sf2), a copy; a file of the same size with other content is another
// bank. The bank stays while a stream plays with it and leaves with the last user.
TEST_F(Synth, OneBankPerSoundfontFileWhateverNameOrCopyReachesIt) {
    TempDir d;
    std::filesystem::create_symlink(kTimSoundfont, d.path() / "default-GM.sf2");
    std::filesystem::copy_file(kTimSoundfont, d.path() / "copy.sf2");
    ASSERT_EQ(std::filesystem::file_size(path("square.sf2")),
              std::filesystem::file_size(path("square73.sf2")));
    EXPECT_EQ(engine_.loadedSoundfontCount(), 1); // TimGM6mb, opened by the fixture
    const Handle viaLink = engine_.openSoundfont((d.path() / "default-GM.sf2").string());
    const Handle viaCopy = engine_.openSoundfont((d.path() / "copy.sf2").string());
    ASSERT_NE(viaLink, 0u);
    ASSERT_NE(viaCopy, 0u);
    EXPECT_NE(viaLink, tim_); // handles of their own, one bank
    EXPECT_EQ(engine_.loadedSoundfontCount(), 1);
    const Handle square = engine_.openSoundfont(path("square.sf2"));
    const Handle square73 = engine_.openSoundfont(path("square73.sf2"));
    EXPECT_EQ(engine_.loadedSoundfontCount(), 3);

    Handle h = engine_.createMidiStream(path("a4.mid"), false, viaLink);
    ASSERT_NE(h, 0u);
    for (Handle font : {tim_, viaLink, viaCopy, square, square73})
        engine_.release(font);
    EXPECT_EQ(engine_.loadedSoundfontCount(), 1); // the stream still plays with it
    engine_.play(h);
    EXPECT_NEAR(strongestFrequency(pullSeconds(engine_, 0.5), 100, 2000, 1), 440, 3);
    engine_.release(h);
    pullSeconds(engine_, 0.1); // the mixer ramps it out, then lets go of it
    // A spare synth still being built for the next stream holds the bank until it is done.
    for (int i = 0; i < 500 && engine_.loadedSoundfontCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(engine_.loadedSoundfontCount(), 0);
    tim_ = engine_.openSoundfont(kTimSoundfont); // loaded again once it has gone
    EXPECT_EQ(engine_.loadedSoundfontCount(), 1);
}

// A MIDI file is judged by its notes, not by its first second: one that waits three beats
// (1.5 s) before its note opens and sounds there. A last note's release is part of the song:
// the stream ends once the synth's voices have died away, not at the last event.
TEST_F(Synth, MidiOpensByItsNotesAndEndsAfterTheLastRelease) {
    TempDir d;
    writeBytes(d.path() / "late.mid", makeMidiFile({{480 * 3, 480, 60}}));
    Handle h = engine_.createFileStream((d.path() / "late.mid").string());
    ASSERT_NE(h, 0u);
    engine_.play(h);
    EXPECT_LT(peak(pullSeconds(engine_, 1.4)), 1e-4f);
    EXPECT_GT(peak(pullSeconds(engine_, 0.6)), 0.02f);
    // The note ends at 2 s (the last event); its release is heard after that.
    EXPECT_GT(engine_.length(h), 2.1);
    EXPECT_GT(peak(pullSeconds(engine_, 0.1)), 1e-3f);
    pullSeconds(engine_, engine_.length(h) - 2.1 + 0.05);
    EXPECT_TRUE(engine_.hasEnded(h));
    engine_.release(h);
}

TEST_F(Synth, ModuleHasItsExactLengthAndTone) {
    Handle h = engine_.createModuleStream(path("tune.mod"));
    ASSERT_NE(h, 0u);
    EXPECT_EQ(engine_.streamKind(h), StreamKind::Module);
    EXPECT_NEAR(engine_.length(h), 7.68, 0.001); // 64 rows × 6 ticks × 20 ms
    engine_.play(h);
    auto s = pullSeconds(engine_, 1.0);
    // 32-byte cycle at C-2 (8287 Hz sampling): 259 Hz.
    EXPECT_NEAR(strongestFrequency(s, 100, 1000, 1), 259, 3);
    ASSERT_TRUE(engine_.seek(h, 7.0));
    EXPECT_NEAR(engine_.position(h), 7.0, 0.01);
    // The note started at 5.76 s still sounds after the seek.
    EXPECT_GT(peak(pullSeconds(engine_, 0.2)), 0.05f);
    pullSeconds(engine_, 1.0);
    EXPECT_EQ(engine_.channelState(h), ChannelState::Stopped);
    engine_.release(h);
}

TEST_F(Synth, BrokenModulesFailCleanly) {
    TempDir d;
    auto mod = makeProTrackerModule(64);
    writeBytes(d.path() / "empty.mod", {});
    writeBytes(d.path() / "text.xm", {'h', 'e', 'l', 'l', 'o'});
    for (const char* name : {"empty.mod", "text.xm", "missing.it"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(engine_.createModuleStream((d.path() / name).string()), 0u);
        EXPECT_NE(engine_.lastError(), EngineError::Ok);
    }
    // A module that loads opens, also one cut after its header that plays only silence (the
    // player's silence guard moves on from it).
    writeBytes(d.path() / "cut.mod", {mod.begin(), mod.begin() + 1084});
    Handle h = engine_.createModuleStream((d.path() / "cut.mod").string());
    EXPECT_NE(h, 0u);
    engine_.release(h);
}

TEST_F(Synth, TempoStreamHalvesTheDurationAndKeepsThePitch) {
    struct Case {
        float tempo;
        double seconds;
    };
    for (const Case c : {Case{100, 2.0}, Case{0, 4.0}, Case{-50, 8.0}}) {
        SCOPED_TRACE(c.tempo);
        Handle src = engine_.createDecodeStream(path("sine.flac"));
        ASSERT_NE(src, 0u);
        Handle t = engine_.createTempoStream(src);
        ASSERT_NE(t, 0u);
        EXPECT_EQ(engine_.openStreamCount(), 1); // the source belongs to the tempo stream
        EXPECT_FALSE(engine_.play(src));
        EXPECT_NEAR(engine_.length(t), 4.0, 0.01);
        ASSERT_TRUE(engine_.setTempo(t, c.tempo));
        EXPECT_FLOAT_EQ(engine_.tempo(t), c.tempo);
        // The tempo applies to what is decoded from now on; the producer may have queued some
        // audio at the old tempo already. Starting over drops it.
        ASSERT_TRUE(engine_.seek(t, 0.0));
        engine_.play(t);
        std::size_t frames = 0, soundFrames = 0;
        std::vector<float> middle;
        while (engine_.channelState(t) == ChannelState::Playing && frames < 44100 * 12) {
            auto b = pullFrames(engine_, 4410);
            for (std::size_t i = 0; i < 4410; ++i)
                if (std::abs(b[i * 2]) > 0.01f)
                    soundFrames = frames + i;
            if (frames == 44100)
                middle = b;
            frames += 4410;
        }
        EXPECT_NEAR(static_cast<double>(soundFrames) / 44100.0, c.seconds, c.seconds * 0.03);
        EXPECT_NEAR(toneFrequency(middle), 440, 3);
        EXPECT_NEAR(engine_.position(t), 4.0, 0.15);
        EXPECT_TRUE(engine_.release(t));
        EXPECT_EQ(engine_.openStreamCount(), 0);
    }
}

TEST_F(Synth, TempoStreamSeeksAndReportsSourcePosition) {
    Handle t = engine_.createTempoStream(engine_.createDecodeStream(path("sine.flac")));
    ASSERT_NE(t, 0u);
    engine_.setTempo(t, 100);
    engine_.play(t);
    ASSERT_TRUE(engine_.seek(t, 2.0));
    pullSeconds(engine_, 0.5);
    EXPECT_NEAR(engine_.position(t), 3.0, 0.15); // half a second at double speed
    EXPECT_FALSE(engine_.setTempo(engine_.createDecodeStream(path("sine.flac")), 10));
    EXPECT_EQ(engine_.createTempoStream(t), 0u); // only a decode stream can be wrapped
    EXPECT_EQ(engine_.createTempoStream(0), 0u);
}

} // namespace

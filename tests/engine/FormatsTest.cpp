// Compressed formats through FFmpeg: what comes out of each, seeking, broken files.

#include "engine/Fixtures.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace tr::engine;
using namespace tr::test;

namespace {

const char* kSine440 = "0.5*sin(2*PI*440*t)";

struct Format {
    const char* ext;
    const char* args;
};
// Every compressed format the player opens, with an encoder for it.
const Format kFormats[] = {
    {"mp3", "-c:a libmp3lame -b:a 192k"},
    {"m4a", "-c:a aac -b:a 192k"},
    {"m4b", "-c:a aac -b:a 192k -f mp4"},
    {"aac", "-c:a aac -b:a 192k"},
    {"flac", "-c:a flac"},
    {"wav", "-c:a pcm_s16le"},
    {"ogg", "-c:a libvorbis -q:a 6"},
};

class Formats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        for (const auto& f : kFormats)
            ASSERT_TRUE(encodeSignal(file(f.ext), kSine440, 3.0, f.args)) << f.ext;
        // Silence, then a 1 kHz tone from 2.05 s: seeking to 2.0 must put the onset 50 ms in.
        for (const char* ext : {"mp3", "ogg", "flac", "m4a"})
            ASSERT_TRUE(encodeSignal(dir_->path() / (std::string("onset.") + ext),
                                     "if(gte(t,2.05),0.5*sin(2*PI*1000*t),0)", 4.0));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string file(const std::string& ext) {
        return (dir_->path() / ("sine." + ext)).string();
    }
    static TempDir* dir_;
    AudioEngine engine_{EngineOptions{EngineOptions::Output::Manual}};
};
TempDir* Formats::dir_ = nullptr;

TEST_F(Formats, EveryFormatGivesItsToneAtItsLevelAndLength) {
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.ext);
        Handle h = engine_.createFileStream(file(f.ext));
        ASSERT_NE(h, 0u) << static_cast<int>(engine_.lastError());
        EXPECT_EQ(engine_.streamKind(h), StreamKind::Compressed);
        EXPECT_NEAR(engine_.length(h), 3.0, 0.1);
        ASSERT_TRUE(engine_.play(h));
        pullSeconds(engine_, 0.5);
        auto s = pullSeconds(engine_, 1.0);
        EXPECT_NEAR(toneFrequency(s), 440.0, 2.0);
        EXPECT_NEAR(peak(s), 0.5, 0.05);
        EXPECT_NEAR(engine_.position(h), 1.5, 0.01);
        EXPECT_TRUE(engine_.release(h));
    }
    EXPECT_EQ(engine_.openStreamCount(), 0);
}

TEST_F(Formats, DecodeStreamReadsTheWholeFile) {
    for (const char* ext : {"mp3", "flac", "ogg"}) {
        SCOPED_TRACE(ext);
        Handle h = engine_.createDecodeStream(file(ext));
        ASSERT_NE(h, 0u);
        EXPECT_FALSE(engine_.play(h));
        EXPECT_EQ(engine_.lastError(), EngineError::NotAvailable);
        std::vector<float> buf(4096 * 2);
        std::size_t total = 0, n;
        while ((n = engine_.decode(h, buf.data(), 4096)) > 0)
            total += n;
        EXPECT_NEAR(static_cast<double>(total) / 44100.0, 3.0, 0.06);
        EXPECT_NEAR(engine_.position(h), static_cast<double>(total) / 44100.0, 0.03);
        engine_.release(h);
    }
}

TEST_F(Formats, SeekLandsWithinTenMilliseconds) {
    for (const char* ext : {"mp3", "ogg", "flac", "m4a"}) {
        SCOPED_TRACE(ext);
        Handle h =
            engine_.createFileStream((dir_->path() / (std::string("onset.") + ext)).string());
        ASSERT_NE(h, 0u);
        engine_.play(h);
        pullSeconds(engine_, 0.3);
        ASSERT_TRUE(engine_.seek(h, 2.0));
        EXPECT_NEAR(engine_.position(h), 2.0, 0.001);
        auto s = pullSeconds(engine_, 0.2);
        std::size_t onset = 0;
        while (onset < s.size() / 2 && std::abs(s[onset * 2]) < 0.2f)
            ++onset;
        EXPECT_NEAR(static_cast<double>(onset) / 44100.0, 0.050, 0.010);
        EXPECT_NEAR(engine_.position(h), 2.2, 0.001);
        engine_.release(h);
    }
}

TEST_F(Formats, SeekOutOfRangeFails) {
    Handle h = engine_.createFileStream(file("flac"));
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(engine_.seek(h, 10.0));
    EXPECT_EQ(engine_.lastError(), EngineError::Position);
    EXPECT_FALSE(engine_.seek(h, -1.0));
    EXPECT_FALSE(engine_.seek(h, std::nan("")));
    EXPECT_TRUE(engine_.seek(h, 3.0)); // the very end is a position
    engine_.release(h);
}

TEST_F(Formats, PlayingToTheEndStopsAndPlayStartsAgain) {
    Handle h = engine_.createFileStream(file("wav"));
    ASSERT_NE(h, 0u);
    engine_.seek(h, 2.5);
    engine_.play(h);
    pullSeconds(engine_, 0.7);
    EXPECT_EQ(engine_.channelState(h), ChannelState::Stopped);
    EXPECT_NEAR(engine_.position(h), 3.0, 0.001);
    engine_.play(h);
    auto s = pullSeconds(engine_, 0.2);
    EXPECT_GT(peak(s), 0.4f);
    EXPECT_NEAR(engine_.position(h), 0.2, 0.001);
    engine_.release(h);
}

TEST_F(Formats, LoopingStreamStartsAgainAtItsEnd) {
    Handle h = engine_.createFileStream(file("flac"), true);
    ASSERT_NE(h, 0u);
    engine_.seek(h, 2.8);
    engine_.play(h);
    auto s = pullSeconds(engine_, 0.5);
    EXPECT_EQ(engine_.channelState(h), ChannelState::Playing);
    EXPECT_NEAR(engine_.position(h), 0.3, 0.01);
    // No hole at the seam.
    std::size_t quiet = 0, longest = 0;
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
        quiet = std::abs(s[i * 2]) < 1e-3f ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    EXPECT_LT(longest, 10u);
    engine_.setLoop(h, false);
    engine_.release(h);
}

TEST_F(Formats, BrokenFilesFailCleanly) {
    TempDir d;
    // A mislabelled but sound file plays; everything else gives 0 or plays what it can.
    std::filesystem::copy_file(file("flac"), d.path() / "flac-named.mp3");
    std::string mp3 = readFile(file("mp3"));
    d.write("empty.mp3", "");
    d.write("text.mp3", "this is not audio at all, just some words in a file\n");
    d.write("cut.mp3", mp3.substr(0, mp3.size() / 3));
    d.write("header-only.mp3", mp3.substr(0, 200));
    std::string junk(8000, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919u + 13u) % 251u);
    d.write("junk.ogg", junk);
    d.write("playlist.m4a", "#EXTM3U\nhttp://127.0.0.1:9/stream.mp3\n");
    d.write("concat.flac", "ffconcat version 1.0\nfile " + file("flac") + "\n");
    std::filesystem::create_directory(d.path() / "folder.mp3");

    struct Case {
        const char* name;
        bool mustOpen;
        bool mayOpen;
    };
    const Case cases[] = {
        {"missing.mp3", false, false},  {"empty.mp3", false, false},
        {"text.mp3", false, false},     {"folder.mp3", false, false},
        {"playlist.m4a", false, false}, {"concat.flac", false, false},
        {"junk.ogg", false, true},      {"header-only.mp3", false, true},
        {"cut.mp3", true, true},        {"flac-named.mp3", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (d.path() / c.name).string();
        for (bool decodeOnly : {false, true}) {
            Handle h =
                decodeOnly ? engine_.createDecodeStream(path) : engine_.createFileStream(path);
            if (c.mustOpen) {
                EXPECT_NE(h, 0u);
            }
            if (!c.mayOpen) {
                EXPECT_EQ(h, 0u);
            }
            if (h == 0) {
                EXPECT_NE(engine_.lastError(), EngineError::Ok);
                continue;
            }
            if (!decodeOnly) {
                engine_.play(h);
                pullSeconds(engine_, 3.5); // plays to its end without hanging
                EXPECT_EQ(engine_.channelState(h), ChannelState::Stopped);
            }
            EXPECT_TRUE(engine_.release(h));
        }
    }
    EXPECT_EQ(engine_.openStreamCount(), 0);
}

} // namespace

// A VBR MP3 without a Xing or VBRI header: FFmpeg guesses its length from the bit rate of its
// first frames (here quiet ones, so the guess is three times too long). The stream reports its
// true length; a seek past the real end is refused, and one close to it plays to the end and
// stops there instead of looping or hanging.
TEST(VbrWithoutHeader, ReportsItsTrueLengthAndEndsAtIt) {
    TempDir d;
    const auto path = d.path() / "vbr.mp3";
    ASSERT_TRUE(encodeSignal(path, "if(lt(t,3),0,0.3*sin(2*PI*440*t)+0.2*(random(0)-0.5))", 20.0,
                             "-c:a libmp3lame -q:a 0 -write_xing 0"));
    AudioEngine engine{EngineOptions{EngineOptions::Output::Manual}};
    Handle h = engine.createFileStream(path.string(), true);
    ASSERT_NE(h, 0u);
    EXPECT_NEAR(engine.length(h), 20.0, 0.1);
    EXPECT_FALSE(engine.seek(h, 25.0));
    ASSERT_TRUE(engine.seek(h, 19.5));
    engine.setLoop(h, false);
    engine.play(h);
    EXPECT_GT(peak(pullSeconds(engine, 0.3)), 0.05f);
    pullSeconds(engine, 0.5);
    EXPECT_TRUE(engine.hasEnded(h));
    EXPECT_NEAR(engine.position(h), 20.0, 0.1);
}

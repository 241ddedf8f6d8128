// The equaliser: presets, its two files, and what the filters do to a playing song.

#include "audio/Equaliser.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace tr::test {
namespace {

constexpr int kBassBoost = 8;

// A 40 s WAV of `expr` (an aevalsrc expression in t), made once per test program.
std::string signalFile(const char* name, const char* expr) {
    static TempDir dir;
    auto file = dir.path() / name;
    if (!std::filesystem::exists(file))
        encodeSignal(file, expr, 40);
    return file.string();
}

// 62.5 Hz, 1 kHz and 12 kHz at equal levels: one tone for the bass side, one in the middle,
// one above the treble shelf.
const std::string& threeTones() {
    static const std::string path =
        signalFile("tones.wav", "0.2*sin(2*PI*62.5*t)+0.2*sin(2*PI*1000*t)+0.2*sin(2*PI*12000*t)");
    return path;
}

struct Levels {
    double low, mid, high; // dB of each tone
};

class Equaliser : public PlayerFixture {
protected:
    // Levels of the three tones over 0.4 s of output (a whole number of periods of each).
    Levels measure() {
        std::vector<float> out = pullMs(400);
        return {bandDb(out, 62.5), bandDb(out, 1000), bandDb(out, 12000)};
    }
    void startTones() {
        useLibrary({{threeTones()}});
        startPlaying();
        pullMs(200);
    }
    EqSetting& music() { return app->audio.eq.music; }
    EqSetting& book() { return app->audio.eq.audiobook; }
    std::string file(const char* name) { return (data.path() / name).string(); }
};

TEST_F(Equaliser, PresetsComeInOrderAndSetAllTwelveGains) {
    const char* names[] = {"Flat",
                           "Rock",
                           "Pop",
                           "Jazz",
                           "Classical",
                           "Electronic",
                           "Hip Hop",
                           "Acoustic",
                           "Bass Boost",
                           "Treble Boost",
                           "Vocal Boost",
                           "Podcast",
                           "Audiobook Clarity",
                           "Audiobook Warmth",
                           "Audiobook Bass Reduction",
                           "Audiobook Presence",
                           "Audiobook Balanced",
                           "Graphic Audio"};
    for (int i = 0; i < kEqPresetCount; ++i)
        EXPECT_STREQ(eqPresets()[size_t(i)].name, names[i]);

    struct Case {
        int preset;
        EqTarget target;
        float bass, treble, band0, band3, band7, band9;
    };
    for (Case c : {Case{kBassBoost, EqTarget::Music, 6, 5, 4, 0, 0, 0},
                   Case{1, EqTarget::Audiobook, 5, 5, 4, -4, 4, 0},
                   Case{16, EqTarget::Music, 0, 1, 1.5f, 1.5f, -0.5f, 0},
                   Case{9, EqTarget::Audiobook, 0, 0, 0, 2, 6, 0}}) {
        SCOPED_TRACE(c.preset);
        app->audio.eq.eqAudiobookMode = c.target == EqTarget::Audiobook;
        applyEqPreset(*app, c.preset);
        const EqSetting& s = eqSetting(*app, c.target);
        EXPECT_EQ(s.currentPreset, c.preset);
        EXPECT_EQ(s.bassGain, c.bass);
        EXPECT_EQ(s.trebleGain, c.treble);
        EXPECT_EQ(s.eqBandGains[0], c.band0);
        EXPECT_EQ(s.eqBandGains[3], c.band3);
        EXPECT_EQ(s.eqBandGains[7], c.band7);
        EXPECT_EQ(s.eqBandGains[9], c.band9);
    }
    // The other target is left alone; an index outside the table changes nothing.
    EXPECT_EQ(music().currentPreset, 16);
    EXPECT_EQ(book().currentPreset, 9);
    applyEqPreset(*app, kEqPresetCount);
    applyEqPreset(*app, -1);
    EXPECT_EQ(book().currentPreset, 9);
}

TEST_F(Equaliser, FilesRoundTripAndHoldTheStoredKeys) {
    applyEqPreset(*app, 16);
    setEqGain(*app, 0, -2.5f);
    music().currentPreset = -1;
    app->audio.eq.eqAudiobookMode = true;
    applyEqPreset(*app, kBassBoost);
    saveEqSettings(*app);

    EXPECT_EQ(readFile(file("MusicEQ.json")), R"({
    "bassGain": -2.5,
    "currentPreset": -1,
    "eqBandGains": {
        "0": 1.5,
        "1": 2.0,
        "2": 2.0,
        "3": 1.5,
        "4": 1.0,
        "5": 0.5,
        "6": 0.0,
        "7": -0.5,
        "8": 0.0,
        "9": 0.0
    },
    "trebleGain": 1.0
})");
    const EqSetting musicBefore = music(), bookBefore = book();
    music() = EqSetting{};
    book() = EqSetting{};
    loadEqSettings(*app);
    EXPECT_EQ(music().eqBandGains, musicBefore.eqBandGains);
    EXPECT_EQ(music().bassGain, -2.5f);
    EXPECT_EQ(music().trebleGain, 1.0f);
    EXPECT_EQ(music().currentPreset, -1);
    EXPECT_EQ(book().eqBandGains, bookBefore.eqBandGains);
    EXPECT_EQ(book().trebleGain, 5.0f);
    EXPECT_EQ(book().currentPreset, kBassBoost);
}

TEST_F(Equaliser, ReadRulesForMissingOddAndBrokenFiles) {
    struct Case {
        const char* name;
        const char* text; // nullptr: no file
        float bass, treble, band0, band9;
        int preset;
        bool keptAside;
    };
    const Case cases[] = {
        {"missing file", nullptr, 0, 0, 0, 0, 0, false},
        {"empty object", "{}", 0, 0, 0, 0, 0, false},
        {"wrong types read as 0",
         R"({"bassGain":"6","trebleGain":3,"eqBandGains":{"0":true,"9":-4},"currentPreset":"2"})",
         0, 3, 0, -4, 0, false},
        {"bands not an object", R"({"bassGain":2,"eqBandGains":[1,2,3],"currentPreset":5})", 2, 0,
         0, 0, 5, false},
        {"gains beyond the sliders", R"({"bassGain":40,"trebleGain":-1e300})", 15, -15, 0, 0, 0,
         false},
        {"unknown preset is the user's own", R"({"bassGain":1,"currentPreset":99})", 1, 0, 0, 0, -1,
         false},
        {"not JSON", "{\"bassGain\": 6,", 0, 0, 0, 0, 0, true},
        {"not an object", "[6, 5]", 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file("MusicEQ.json"));
        std::filesystem::remove(file("MusicEQ.json.unreadable"));
        if (c.text)
            data.write("MusicEQ.json", c.text);
        applyEqPreset(*app, 1); // something to overwrite
        loadEqSettings(*app);
        EXPECT_EQ(music().bassGain, c.bass);
        EXPECT_EQ(music().trebleGain, c.treble);
        EXPECT_EQ(music().eqBandGains[0], c.band0);
        EXPECT_EQ(music().eqBandGains[9], c.band9);
        EXPECT_EQ(music().eqBandGains[3], 0.0f);
        EXPECT_EQ(music().currentPreset, c.preset);
        EXPECT_EQ(fileExists(file("MusicEQ.json.unreadable")), c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(readFile(file("MusicEQ.json.unreadable")), c.text);
        }
    }
}

TEST_F(Equaliser, GainChangesThePlayingSongAtOnce) {
    startTones();
    struct Case {
        int index;
        float gain;
        double Levels::*moves;
        double Levels::*stays;
    };
    // Each band measured at its centre; the shelves well inside their shelf.
    const Case cases[] = {
        {3, 6.0f, &Levels::low, &Levels::mid},   // 62.5 Hz band
        {7, -6.0f, &Levels::mid, &Levels::low},  // 1 kHz band
        {7, 4.5f, &Levels::mid, &Levels::high},  // the same band moved again
        {0, 6.0f, &Levels::low, &Levels::mid},   // bass shelf
        {1, -5.0f, &Levels::high, &Levels::mid}, // treble shelf
    };
    float gains[kEqGainCount] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const Levels before = measure();
        const float change = c.gain - gains[c.index];
        setEqGain(*app, c.index, c.gain);
        gains[c.index] = c.gain;
        pullMs(100); // the filter settles
        const Levels after = measure();
        // Against a tone that stays, so the fade-in of the song does not count.
        EXPECT_NEAR((after.*c.moves - after.*c.stays) - (before.*c.moves - before.*c.stays), change,
                    1.0);
    }
}

TEST_F(Equaliser, FlatGainsAttachNoFilter) {
    startTones();
    EXPECT_EQ(music().channel, playing());
    for (Handle f : music().effects)
        EXPECT_EQ(f, 0u);
    // A preset puts filters only where its gains are not 0.
    const Levels flat = measure();
    applyEqPreset(*app, kBassBoost);
    EXPECT_EQ(std::count(music().effects.begin(), music().effects.end(), 0u), 7);
    // Back to flat on the playing song: its filters pass the sound untouched.
    applyEqPreset(*app, 0);
    pullMs(1000);
    const Levels back = measure();
    EXPECT_NEAR(back.low - back.mid, flat.low - flat.mid, 0.05);
    EXPECT_NEAR(back.high - back.mid, flat.high - flat.mid, 0.05);
    // The next song gets none.
    change();
    EXPECT_EQ(music().channel, playing());
    for (Handle f : music().effects)
        EXPECT_EQ(f, 0u);
}

TEST_F(Equaliser, MovingAGainDoesNotClick) {
    useLibrary({{signalFile("1k.wav", "0.5*sin(2*PI*1000*t)")}});
    startPlaying();
    pullMs(1000); // past the fade-in
    // A sine of peak p moves by at most p * 2 pi f / rate from one sample to the next; a click
    // is a step well beyond that.
    const double perSample = 2 * 3.14159265 * 1000 / 44100;
    struct Step {
        int index;
        float gain;
    };
    for (Step step : {Step{7, 12}, Step{7, -12}, Step{7, 0}, Step{0, 15}, Step{7, 15}, Step{0, 0},
                      Step{7, 0}}) {
        SCOPED_TRACE(::testing::Message() << step.index << " to " << step.gain);
        setEqGain(*app, step.index, step.gain);
        std::vector<float> out = pullMs(30);
        float largestStep = 0;
        for (size_t i = 2; i < out.size(); i += 2)
            largestStep = std::max(largestStep, std::abs(out[i] - out[i - 2]));
        EXPECT_LT(largestStep, 1.1 * perSample * peak(out));
    }
}

TEST_F(Equaliser, SongChangesAttachTheMusicSettingWhateverTheWindowShows) {
    // The stored "Bass Boost" is heard from the first song after start-up on.
    data.write("MusicEQ.json", dumpJson(Json{{"bassGain", 6},
                                             {"trebleGain", 5},
                                             {"eqBandGains", {{"0", 4}, {"1", 3}, {"2", 1}}},
                                             {"currentPreset", kBassBoost}}));
    loadEqSettings(*app);
    useLibrary({{threeTones()}});
    startPlaying();
    pullMs(200);
    EXPECT_EQ(music().channel, playing());
    const Levels first = measure();

    // The window was left on the audiobook setting, with gains of its own.
    app->audio.eq.eqAudiobookMode = true;
    applyEqPreset(*app, 9);
    const auto firstFilters = music().effects;
    const Handle firstSong = playing();
    change();
    const Handle second = playing();
    ASSERT_NE(second, firstSong);
    EXPECT_EQ(music().channel, second);
    EXPECT_EQ(book().channel, 0u);
    // The fading song keeps its filters until it is released.
    for (int k : {0, 1, 2, 3, 4})
        EXPECT_TRUE(eng().setFilter(firstFilters[size_t(k)], eqFilterParams(k, 1.0f))) << k;
    ASSERT_TRUE(waitForRelease());
    EXPECT_FALSE(eng().setFilter(firstFilters[0], eqFilterParams(0, 1.0f)));
    pullMs(200);
    const Levels next = measure();
    EXPECT_NEAR(next.low - next.mid, first.low - first.mid, 0.5);

    // Flat, the low tone is about 9 dB lower against the middle one: the shelf gives it nearly
    // 6 dB, its own band 3 dB, the skirts of the 31 and 125 Hz bands the rest.
    app->audio.eq.eqAudiobookMode = false;
    applyEqPreset(*app, 0);
    pullMs(100);
    const Levels flat = measure();
    EXPECT_NEAR((next.low - next.mid) - (flat.low - flat.mid), 9.2, 0.6);
    EXPECT_NEAR(next.high - next.mid, 5.0 + (flat.high - flat.mid), 1.0);
}

TEST_F(Equaliser, AudioRestartAttachesAfreshToTheNewEngine) {
    applyEqPreset(*app, kBassBoost);
    useLibrary({{threeTones()}});
    startPlaying();
    const unsigned generation = music().generation;
    restartAudio(*app);
    settleLoad(); // the first song loads on a worker
    EXPECT_NE(music().generation, generation);
    EXPECT_EQ(music().channel, playing());
    for (int k : {0, 1, 2, 3, 4})
        EXPECT_TRUE(eng().setFilter(music().effects[size_t(k)], eqFilterParams(k, 6.0f))) << k;
    // After a release nothing is attached, and a gain set meanwhile touches no engine.
    releaseAudio(*app);
    setEqGain(*app, 0, 3.0f);
    EXPECT_EQ(eqTargetChannel(*app, EqTarget::Audiobook), 0u);
}

} // namespace
} // namespace tr::test

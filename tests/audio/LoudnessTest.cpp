#include "audio/Loudness.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tr::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

double rmsDb(const std::vector<float>& stereo) {
    double sum = 0.0;
    for (float v : stereo)
        sum += double(v) * v;
    return 10.0 * std::log10(sum / double(stereo.size()) + 1e-20);
}

TEST(Loudness, GainOfAMeasuredLevel) {
    struct Case {
        float target, measured, gain;
    };
    for (Case c : {Case{6000, 0, 1.0f}, Case{6000, 12000, 0.5f}, Case{6000, 3000, 1.0f},
                   Case{-1, 5000, 0.0f}, Case{-1, 0, 1.0f}, Case{6000, kNaN, 1.0f}})
        EXPECT_FLOAT_EQ(normalisedGain(c.target, c.measured), c.gain)
            << c.target << " / " << c.measured;
}

TEST(Loudness, WindowOfFailedReadingsAveragesToNaN) {
    AudioLoudness l;
    l.levelWindow = {kNaN, kNaN, kNaN};
    updateAverageRms(l);
    EXPECT_TRUE(std::isnan(l.averageRms.load()));
    l.levelWindow = {kNaN, 1000.0f, 3000.0f};
    updateAverageRms(l);
    EXPECT_FLOAT_EQ(l.averageRms, 2000.0f);
}

class LoudnessPlayer : public PlayerFixture {};

TEST_F(LoudnessPlayer, ToggleTargetsAndTheRangeMessage) {
    AudioLoudness& l = app->audio.loudness;
    app->settings.lowVolume = 0.1f;
    l.averageRms = 5000.0f;
    toggleVolume(*app); // High -> Low
    EXPECT_EQ(l.volumeToggleMode, 1);
    EXPECT_FLOAT_EQ(l.targetRms, 3500.0f);
    EXPECT_FLOAT_EQ(app->settings.volumeLevel, 0.7f);
    EXPECT_TRUE(l.volumePopupRequested);

    app->settings.highVolume = 1.5f;
    toggleVolume(*app); // Low -> High, out of range
    EXPECT_EQ(log.count("Volume level must be between 0.0 and 1.0"), 1);
    EXPECT_FLOAT_EQ(l.targetRms, -1.0f);
    EXPECT_FLOAT_EQ(app->settings.volumeLevel, 0.0f);

    // Real-time volume off: the level itself, clamped.
    l.realTimeVolume = false;
    toggleVolume(*app);
    EXPECT_FLOAT_EQ(app->settings.volumeLevel, 0.1f);
    toggleVolume(*app);
    EXPECT_FLOAT_EQ(app->settings.volumeLevel, 1.0f);
}

TEST_F(LoudnessPlayer, VolumeStepSetsTheTargetAndTheToggleLevel) {
    AudioLoudness& l = app->audio.loudness;
    l.averageRms = 14000.0f;
    app->settings.volumeLevel = 0.2f;
    applyVolumeLevel(*app);
    EXPECT_FLOAT_EQ(app->settings.highVolume, 0.2f);
    EXPECT_FLOAT_EQ(l.targetRms, 7000.0f);
    EXPECT_FLOAT_EQ(app->settings.volumeLevel, 0.5f);
    EXPECT_FLOAT_EQ(l.currentVolume, 0.2f);
}

TEST_F(LoudnessPlayer, FadeInWithoutRealTimeVolumeGlidesToTheLevelOverTheWholeFade) {
    useLibrary({{media().mp3}});
    startAudioOnly();
    app->audio.loudness.realTimeVolume = false;
    app->settings.volumeLevel = 0.6f;
    Handle h = eng().createFileStream(media().mp3);
    eng().setVolume(h, 0.0f);
    eng().play(h);
    raiseVolume(*app, eng(), h, raiseSettingsOf(*app));
    pullMs(150);
    EXPECT_NEAR(eng().volume(h), 0.3f, 0.05f);
    pullMs(160);
    EXPECT_NEAR(eng().volume(h), 0.6f, 0.001f);
}

TEST_F(LoudnessPlayer, FadeInRisesToHalfTheNormalisedGain) {
    useLibrary({{media().loudMp3}});
    startAudioOnly();
    app->settings.highVolume = 0.2f; // target 7000; the loud sine peaks at 16384
    Handle h = eng().createFileStream(media().loudMp3);
    eng().setVolume(h, 0.0f);
    eng().play(h);
    pullMs(50);
    raiseVolume(*app, eng(), h, raiseSettingsOf(*app)); // measures while the test pulls
    EXPECT_FLOAT_EQ(app->audio.loudness.targetRms, 7000.0f);
    pullMs(200);
    const float level = instantRms(eng(), h); // about 0.5 x 32768 (the sine's peak)
    EXPECT_NEAR(level, 16384.0f, 1500.0f);
    EXPECT_NEAR(eng().volume(h), 0.5f * 7000.0f / level, 0.01f);
}

// The first item of a start is heard while it is measured, rising toward half the gain of the
// readings so far; any other stays silent until the measurement ends. Both end at the same level.
TEST_F(LoudnessPlayer, FirstItemRisesWhileItIsMeasuredAndEndsAtTheSameLevel) {
    useLibrary({{media().loudMp3}});
    startAudioOnly();
    app->settings.highVolume = 0.2f; // target 7000; the loud sine peaks at 16384
    app->settings.FADE_DURATION_MS = 1000;
    for (bool whileMeasuring : {false, true}) {
        SCOPED_TRACE(whileMeasuring);
        Handle h = eng().createFileStream(media().loudMp3);
        eng().setVolume(h, 0.0f);
        eng().play(h);
        pullMs(50);
        std::vector<float> during; // the volume after each 50 ms of the measurement
        app->audio.sleep = [&](int ms) {
            pullMs(ms);
            during.push_back(eng().volume(h));
        };
        RaiseSettings raise = raiseSettingsOf(*app);
        raise.soundWhileMeasuring = whileMeasuring;
        raiseVolume(*app, eng(), h, raise);
        const float target = 0.5f * 7000.0f / instantRms(eng(), h);
        ASSERT_EQ(during.size(), 9u); // ten readings above 0, 50 ms apart
        if (whileMeasuring) {
            EXPECT_GT(during[1], 0.0f);
            EXPECT_TRUE(std::is_sorted(during.begin(), during.end()));
            // On the way to the target that it reaches when the fade-in would end.
            EXPECT_NEAR(during.back(), target * 450.0f / 950.0f, 0.02f);
        } else {
            EXPECT_EQ(during.back(), 0.0f);
        }
        pullMs(450); // half of the fade, less a little
        EXPECT_LT(eng().volume(h), target);
        pullMs(60);
        EXPECT_NEAR(eng().volume(h), target, 0.01f);
        eng().stop(h);
        eng().release(h);
    }
}

TEST_F(LoudnessPlayer, FadeInWithoutAReadingMarksTheItemTooLoud) {
    useLibrary({{media().mp3}});
    startAudioOnly();
    Handle h = eng().createFileStream(media().mp3); // never played: no level
    raiseVolume(*app, eng(), h, raiseSettingsOf(*app));
    EXPECT_EQ(log.count("Valid RMS level not obtained in time."), 1);
    EXPECT_EQ(log.count("Error retrieving channel level. Channel might be stalled or not playing."),
              30);
    EXPECT_TRUE(app->audio.loudness.tooLoud);
    eng().play(h);
    pullMs(200);
    EXPECT_NEAR(eng().volume(h), 0.1f, 0.001f);
}

TEST_F(LoudnessPlayer, AdjustmentWorkerBringsTheNewItemToItsFullGainHalfWayThrough) {
    useLibrary({{media().mp3}});
    startAudioOnly();
    AudioLoudness& l = app->audio.loudness;
    Handle h = eng().createFileStream(media().mp3);
    eng().setVolume(h, 0.2f);
    eng().play(h);
    app->stations.player.sequencer.currentStream = h;
    l.averageRms = 14000.0f;
    l.targetRms = 7000.0f;
    // On the test thread its wait pulls 150 ms of output.
    volumeAdjustWorker(*app, app->audio.engine, 300, 0.5f, app->audio.generation);
    EXPECT_EQ(log.count("Volume adjustment thread started, waiting for 150 ms"), 1);
    EXPECT_EQ(log.count("Adjusting volume. Current average music vol: 14000, User target RMS: "
                        "7000, Current volume level: 0.5"),
              1);
    EXPECT_EQ(log.count("Volume adjusted. New target volume: 0.5"), 1);
    EXPECT_FLOAT_EQ(l.adjustedVolume, 0.5f);
    pullMs(160);
    EXPECT_NEAR(eng().volume(h), 0.5f, 0.001f);
}

// Two songs 12 dB apart come out of the mix at nearly the same level once each has faded in
// and had its first corrections.
TEST_F(LoudnessPlayer, LevellingBringsSongsTwelveDecibelsApartTogether) {
    useLibrary({{media().loudMp3, media().quietMp3}});
    app->settings.songPlayDurationMin = 20; // no change of its own during the test
    app->settings.songPlayDurationMax = 25;
    app->settings.highVolume = 0.1f; // target 3500, below both songs' levels
    startAudioOnly();
    PlayerState& p = app->stations.player;
    p.sequencer.playGivenSong = true;
    p.sequencer.givenPlaylistIndex = 0;
    p.sequencer.givenSongIndex = 0;
    change();
    run(4.0);
    const double loud = rmsDb(pullMs(500));

    p.sequencer.givenSongIndex = 1;
    change();
    run(4.0);
    const double quiet = rmsDb(pullMs(500));
    EXPECT_NEAR(loud, quiet, 2.0);
    // Without the levelling they would be 12 dB apart.
    EXPECT_GT(loud, -40.0);
}

} // namespace
} // namespace tr::test

#include "audio/Sequencer.hpp"
#include "audio/Fades.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Slots.hpp"
#include "engine/Fixtures.hpp"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace tr::test {
namespace {

class Sequencer : public PlayerFixture {
protected:
    void allKinds() {
        useLibrary({{media().mp3, media().flac, media().m4a, media().midi, media().module}});
        app->settings.historyDepth = 2;
    }
    bool released(Handle h) { return eng().volume(h) < 0.0f; }
    Handle slotFont() const {
        const AudioState& a = app->audio;
        return a.loadIntoMain ? a.soundfonts.fontNext : a.soundfonts.fontMain;
    }
};

// Twenty changes in a row, driven only by the end-of-song check: each new item is heard while
// the old one fades, the old pair is freed after the fade, the history and the statistics follow,
// MIDI songs get soundfonts of their own, and no stream is left behind.
class EndToEnd : public Sequencer, public ::testing::WithParamInterface<bool> {};

TEST_P(EndToEnd, TwentySongChangesInARow) {
    const bool realTime = GetParam();
    allKinds();
    app->audio.loudness.realTimeVolume = realTime;
    startPlaying();
    const PlayerState& p = app->stations.player;
    const uint64_t playedBefore = app->stations.stats.record.totalSongsPlayed;

    std::set<int> kinds;
    std::set<std::string> paths;
    std::set<Handle> midiFonts;
    Handle current = playing();
    ASSERT_NE(current, 0u);
    for (int change = 0; change < 20; ++change) {
        SCOPED_TRACE("change " + std::to_string(change));
        ASSERT_TRUE(runUntil([&] { return playing() != current; }, 6.0));
        const Handle old = current;
        current = playing();
        ASSERT_NE(current, 0u);
        kinds.insert(int32_t(p.currentKind));
        paths.insert(app->audio.currentSongPath);
        // The history's newest entry is what now plays.
        ASSERT_FALSE(app->stations.songHistory.empty());
        const HistoryEntry& last = app->stations.songHistory.back();
        EXPECT_EQ(last.songType, int32_t(p.currentKind));
        EXPECT_EQ(last.songIndex, app->audio.loadedSongIndex);
        EXPECT_EQ(last.plistIndex, app->audio.loadedPlaylistIndex);
        if (p.currentKind == ItemKind::Midi) {
            ASSERT_TRUE(waitForSoundfonts());
            EXPECT_EQ(eng().streamSoundfont(current), slotFont());
            midiFonts.insert(eng().streamSoundfont(current));
        }

        pullMs(150); // half-way through the fade
        EXPECT_EQ(eng().channelState(old), engine::ChannelState::Playing);
        EXPECT_GT(eng().volume(old), 0.0f);
        EXPECT_LT(eng().volume(old), 0.9f);
        EXPECT_EQ(eng().channelState(current), engine::ChannelState::Playing);
        auto level = eng().level(current);
        ASSERT_TRUE(level.has_value());
        EXPECT_GT(level->left, 0);
        if (!realTime) { // the raise starts with the fade; with levelling it measures first
            EXPECT_GT(eng().volume(current), 0.1f);
        }

        ASSERT_TRUE(waitForRelease());
        EXPECT_TRUE(released(old));
        EXPECT_EQ(eng().channelState(current), engine::ChannelState::Playing);
        EXPECT_LE(eng().openStreamCount(), 2);
    }
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(paths.size(), 5u);
    EXPECT_GE(midiFonts.size(), 2u);
    EXPECT_GE(app->stations.stats.record.totalSongsPlayed, playedBefore + 19);
    EXPECT_GE(app->stations.songHistory.size(), 20u);
    EXPECT_EQ(eng().openStreamCount(), 1);
    if (realTime) {
        EXPECT_EQ(log.count("Streams freed. No next song status: 1"), 20);
        EXPECT_EQ(log.count("Fade out and free stream process completed."), 20);
    } else {
        EXPECT_EQ(log.count("Freeing streams."), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(RealTimeVolume, EndToEnd, ::testing::Bool());

// A change while the release worker still waits cuts every slot and frees it, and starts no
// second worker; the waiting worker, when it wakes, frees only what it owned.
TEST_F(Sequencer, QuickSecondChangeCutsInsteadOfFading) {
    useLibrary({{media().mp3, media().flac, media().m4a}});
    app->settings.songPlayDurationMin = 20;
    app->settings.songPlayDurationMax = 25;
    startPlaying();
    // The first song's fade-in: its measurement, then the glide.
    ASSERT_TRUE(runUntil([&] { return eng().volume(playing()) > 0.1f; }, 5.0));
    AudioState& a = app->audio;
    const Handle first = playing();
    change();
    const Handle second = playing();
    EXPECT_EQ(app->stations.player.sequencer.releaseInProgress, 1);
    pullMs(100);
    EXPECT_GT(eng().volume(first), 0.0f); // still fading

    change();
    const Handle third = playing();
    EXPECT_EQ(app->stations.player.sequencer.releaseInProgress, 0);
    EXPECT_TRUE(released(first)); // its slot was loaded again
    EXPECT_EQ(eng().channelState(second), engine::ChannelState::Stopped);
    EXPECT_EQ(a.musicStream, third);
    pullMs(50);
    EXPECT_EQ(log.count("Starting FadeOutAndFreeStreamAuto"), 1);

    // The first worker wakes 300 ms after the first change and frees the Next pair.
    ASSERT_TRUE(runUntil(
        [&] { return log.count("Fade out and free stream process completed.") == 1; }, 2.0));
    EXPECT_EQ(log.count("Freeing streams. Next stream active: 0"), 1);
    EXPECT_TRUE(released(second));
    EXPECT_EQ(a.musicStreamNext, 0u);
    EXPECT_EQ(eng().channelState(third), engine::ChannelState::Playing);
    EXPECT_EQ(eng().openStreamCount(), 1);
    EXPECT_EQ(log.count("Starting FadeOutAndFreeStreamAuto"), 1);
}

// Three changes in quick succession: the first release worker still sleeps when the third
// change fades its item out and starts a second worker. The first worker frees only the item
// it owned and leaves the release to the second: the third item fades for its full time.
TEST_F(Sequencer, EachReleaseWorkerFreesOnlyWhatItOwns) {
    useLibrary({{media().mp3, media().flac, media().m4a}});
    app->settings.songPlayDurationMin = 20;
    app->settings.songPlayDurationMax = 25;
    app->audio.loudness.realTimeVolume = false; // the fade-in glides at once
    startPlaying();
    run(0.5);
    change(); // worker 1 for the first item, waking 300 ms from now
    pullMs(50);
    change(); // cuts
    pullMs(50);
    change(); // fades the item of the second change; worker 2 wakes 300 ms from now
    const Handle fading =
        app->audio.loadIntoMain ? app->audio.musicStream.load() : app->audio.musicStreamNext.load();
    ASSERT_NE(fading, 0u);
    EXPECT_NE(fading, playing());
    pullMs(250); // worker 1 has woken and gone
    EXPECT_FALSE(released(fading));
    EXPECT_GT(eng().volume(fading), 0.0f);
    EXPECT_EQ(app->stations.player.sequencer.releaseInProgress, 1);
    ASSERT_TRUE(waitForRelease());
    EXPECT_TRUE(released(fading));
    EXPECT_EQ(eng().openStreamCount(), 1);
}

// A change while the new item's fade-in is still measuring (a quiet item keeps it measuring
// for its full 1.5 s): the fade-out that starts then wins, and the outgoing item never gets
// louder on its way out.
TEST_F(Sequencer, FadeOutWinsOverAFadeInStillMeasuring) {
    const auto quiet = data.path() / "quiet.flac";
    ASSERT_TRUE(encodeSignal(quiet, "0", 40.0, "-c:a flac"));
    useLibrary({{quiet.string(), media().mp3, media().flac}});
    app->settings.songPlayDurationMin = 20;
    app->settings.songPlayDurationMax = 25;
    app->settings.FADE_DURATION_MS = 1000;
    startPlaying();
    SequencerState& s = app->stations.player.sequencer;
    s.playGivenSong = true;
    s.givenPlaylistIndex = 0;
    s.givenSongIndex = 0;
    change();
    s.playGivenSong = false;
    const Handle measuring = playing();
    ASSERT_EQ(app->audio.currentSongPath, quiet.string());
    ASSERT_TRUE(waitForRelease()); // 1 s: the measurement goes on to 1.5 s
    const float before = eng().volume(measuring);
    change();
    float loudest = before;
    while (!released(measuring) && clock.frames() < 44100 * 60) {
        pullMs(10);
        loudest = std::max(loudest, eng().volume(measuring));
    }
    EXPECT_LE(loudest, before + 1e-6f);
}

TEST_F(Sequencer, HistoryWalkBackAndForward) {
    useLibrary({{media().mp3, media().flac, media().m4a}});
    app->settings.songPlayDurationMin = 20;
    app->settings.songPlayDurationMax = 25;
    app->settings.historyDepth = -1; // three different songs
    startPlaying();
    PlayerState& p = app->stations.player;
    ASSERT_EQ(p.historyPosition, 0);
    const Handle firstHandle = playing();
    previousSong(*app); // at the oldest entry: nothing
    EXPECT_EQ(playing(), firstHandle);
    EXPECT_EQ(p.sequencer.historyNavigation, HistoryWalk::Off);

    std::vector<std::string> played{app->audio.currentSongPath};
    for (int i = 0; i < 2; ++i) {
        run(3.0); // long enough to be kept in the history
        change();
        played.push_back(app->audio.currentSongPath);
        ASSERT_TRUE(waitForRelease());
    }
    ASSERT_EQ(p.historyCount, 3);
    ASSERT_EQ(p.historyPosition, 2);

    previousSong(*app);
    settleLoad();
    EXPECT_EQ(p.sequencer.historyNavigation, HistoryWalk::Walking);
    EXPECT_EQ(p.historyPosition, 1);
    EXPECT_EQ(app->audio.currentSongPath, played[1]);
    // While walking, the whole item plays: from its start to its end less the fade.
    EXPECT_EQ(p.sequencer.startPosition, 0.0);
    EXPECT_NEAR(p.sequencer.endTime, eng().length(playing()) - 0.3, 1e-6);
    ASSERT_TRUE(waitForRelease());

    change(); // forward to the newest entry ends the walk
    EXPECT_EQ(app->audio.currentSongPath, played[2]);
    EXPECT_EQ(p.sequencer.historyNavigation, HistoryWalk::Off);
    EXPECT_EQ(p.historyPosition, 2);
    EXPECT_EQ(app->stations.songHistory.size(), 3u); // replays are not recorded
}

TEST_F(Sequencer, PlayTimesOfLocalItems) {
    const std::string shortModule = (data.path() / "short.mod").string();
    writeBytes(shortModule, makeProTrackerModule(80)); // 9.6 s
    useLibrary({{media().mp3}});
    startAudioOnly();
    SequencerState& s = app->stations.player.sequencer;
    struct Case {
        std::string path;
        bool module;
        int maxDuration;
        HistoryWalk navigation;
        const char* what;
    };
    const std::vector<Case> cases{
        {media().shortMp3, false, 4, HistoryWalk::Off,
         "file under 30 s: from 0 for its length less 2 s"},
        {media().mp3, false, 0, HistoryWalk::Off, "no maximum: the whole file less the fade"},
        {media().module, true, 0, HistoryWalk::Off, "no maximum: the whole module less the fade"},
        {media().mp3, false, 4, HistoryWalk::Walking, "history walk: the whole file less the fade"},
        {media().mp3, false, 4, HistoryWalk::Off, "a random excerpt of 3 to 4 s"},
        {shortModule, true, 4, HistoryWalk::Off, "a short module has no 30 s rule"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->settings.songPlayDurationMax = c.maxDuration;
        s.historyNavigation = c.navigation;
        Handle h = c.module ? eng().createModuleStream(c.path) : eng().createFileStream(c.path);
        ASSERT_NE(h, 0u);
        c.module ? setTrackerTiming(*app, h) : setStreamTiming(*app, h);
        const double len = eng().length(h);
        EXPECT_NEAR(s.songLength, len, 1e-9);
        if (c.maxDuration == 0 || c.navigation == HistoryWalk::Walking) {
            EXPECT_EQ(s.startPosition, 0.0);
            EXPECT_NEAR(s.endTime, len - 0.3, 1e-9);
        } else if (!c.module && len < 30.0) {
            EXPECT_EQ(s.startPosition, 0.0);
            EXPECT_NEAR(s.endTime, len - 2.0, 1e-9);
        } else {
            EXPECT_GE(s.startPosition, 0.0);
            EXPECT_LE(s.startPosition, len - 3.0);
            EXPECT_NEAR(eng().position(h), s.startPosition, 0.02); // seeked there
            const double play = s.endTime - s.startPosition;
            EXPECT_TRUE((play >= 3.0 && play <= 4.0) || std::abs(s.endTime - (len - 0.3)) < 1e-9)
                << play;
        }
        eng().release(h);
    }
}

TEST_F(Sequencer, StationPlayTimeIsWholeSecondsBetweenItsBounds) {
    useLibrary({{media().mp3}});
    startAudioOnly();
    PlayerState& p = app->stations.player;
    p.pickIsStation = true;
    app->settings.bookPlayDurationMin = 120;
    app->settings.bookPlayDurationMax = 125;
    app->settings.iSongPlayDurationMax = 60; // bounds given the wrong way round
    app->settings.iSongPlayDurationMin = 62;
    for (bool custom : {true, false}) {
        p.customStationActive = custom;
        for (int i = 0; i < 20; ++i) {
            setStreamTiming(*app, 0);
            const double t = p.sequencer.endTime;
            EXPECT_EQ(t, std::floor(t));
            EXPECT_GE(t, custom ? 120 : 60);
            EXPECT_LE(t, custom ? 125 : 62);
            EXPECT_EQ(p.sequencer.startPosition, 0.0);
        }
    }
}

TEST_F(Sequencer, StationEndsOnlyInTheStationListModes) {
    useLibrary({{media().mp3, media().flac}});
    app->settings.songPlayDurationMin = 20;
    app->settings.songPlayDurationMax = 25;
    startPlaying();
    PlayerState& p = app->stations.player;
    auto changesAfterCheck = [&](int mode, double position) {
        p.pickIsStation = true; // the playing stream stands in for a station
        p.stationMode = mode;
        p.sequencer.endTime = 1.0; // play time used up
        eng().seek(playing(), position);
        const int before = log.count("Loading");
        checkSongEnd(*app);
        settleLoad();
        const bool changed = log.count("Loading") > before;
        if (changed) {
            EXPECT_TRUE(waitForRelease());
        }
        return changed;
    };
    EXPECT_FALSE(changesAfterCheck(kModeInternet, 5.0));
    EXPECT_FALSE(changesAfterCheck(kModeMusicFolder, 5.0));
    EXPECT_FALSE(changesAfterCheck(kModeNonFavoritesOnly, 5.0)); // not past 30 s yet
    EXPECT_TRUE(changesAfterCheck(kModeNonFavoritesOnly, 31.5));
    EXPECT_TRUE(changesAfterCheck(kModeStationList, 1.5));
    EXPECT_TRUE(changesAfterCheck(kModeFavoritesOnly, 1.5));
}

TEST_F(Sequencer, InvalidPositionMovesOnAtTheNextCheck) {
    useLibrary({{media().mp3, media().flac}});
    app->settings.songPlayDurationMin = 20;
    app->settings.songPlayDurationMax = 25;
    startPlaying();
    const Handle h = playing();
    eng().release(h); // the engine now reports no position or length for it
    checkSongEnd(*app);
    settleLoad();
    EXPECT_NE(playing(), h);
    EXPECT_NE(playing(), 0u);
}

TEST_F(Sequencer, FiveSilenceGuardHitsRestartTheAudio) {
    useLibrary({{media().mp3, media().flac}});
    app->settings.songPlayDurationMin = 20;
    app->settings.songPlayDurationMax = 25;
    app->audio.loudness.realTimeVolume = false; // no loudness step refills the average
    startPlaying();
    SequencerState& s = app->stations.player.sequencer;
    for (int hit = 1; hit <= 5; ++hit) {
        app->audio.loudness.averageRms = std::nanf("");
        const Handle before = playing();
        checkSongEnd(*app);
        settleLoad();
        EXPECT_NE(playing(), before);
        EXPECT_EQ(s.silenceRestarts, hit);
        ASSERT_TRUE(waitForRelease());
    }
    const unsigned generationBefore = app->audio.generation;
    checkSongEnd(*app);
    settleLoad();
    EXPECT_EQ(s.silenceRestarts, 0);
    ASSERT_NE(app->audio.engine, nullptr);
    EXPECT_EQ(app->audio.generation, generationBefore + 2); // released, started again
    EXPECT_NE(playing(), 0u);
    EXPECT_EQ(eng().channelState(playing()), engine::ChannelState::Playing);
    EXPECT_EQ(eng().openStreamCount(), 1);
}

// Items whose decoder ends before their play time or stated length is used up: a 4 s song
// (shorter than the check's six seconds) and an MP3 cut to 8 s whose header still promises
// 27 s. Each ends at its real end, and the next song follows.
TEST_F(Sequencer, ItemsEndWhereTheirAudioEnds) {
    const auto shortSong = data.path() / "four.mp3";
    ASSERT_TRUE(encodeSignal(shortSong, "0.4*sin(2*PI*330*t)", 4.0, "-c:a libmp3lame -b:a 128k"));
    const auto full = data.path() / "full.mp3";
    ASSERT_TRUE(encodeSignal(full, "0.4*sin(2*PI*550*t)", 27.0, "-c:a libmp3lame -b:a 128k"));
    const auto cut = data.path() / "cut.mp3";
    {
        std::ifstream in(full, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 8 / 27);
    }
    struct Case {
        std::string path;
        double audioSeconds;
    };
    for (const Case& c : {Case{shortSong.string(), 4.0}, Case{cut.string(), 8.0}}) {
        SCOPED_TRACE(c.path);
        useLibrary({{c.path, media().mp3}});
        app->settings.songPlayDurationMax = 0; // each item plays from its start
        if (!app->audio.engine)
            startAudioOnly();
        SequencerState& s = app->stations.player.sequencer;
        s.playGivenSong = true;
        s.givenPlaylistIndex = 0;
        s.givenSongIndex = 0;
        change();
        s.playGivenSong = false;
        const Handle item = playing();
        ASSERT_EQ(app->audio.currentSongPath, c.path);
        EXPECT_FALSE(runUntil([&] { return playing() != item; }, c.audioSeconds - 0.5));
        EXPECT_TRUE(runUntil([&] { return playing() != item; }, 1.5));
        waitForRelease();
    }
}

// A level of exactly 0 all through the level window (digital silence, not a failed reading)
// is silence too: the guard moves on.
TEST_F(Sequencer, DigitalSilenceForTheWholeWindowMovesOn) {
    const auto silent = data.path() / "silent.flac";
    ASSERT_TRUE(encodeSignal(silent, "0", 40.0, "-c:a flac"));
    useLibrary({{silent.string(), media().mp3}});
    app->settings.songPlayDurationMin = 30;
    app->settings.songPlayDurationMax = 35;
    startAudioOnly();
    SequencerState& s = app->stations.player.sequencer;
    s.playGivenSong = true;
    s.givenPlaylistIndex = 0;
    s.givenSongIndex = 0;
    change();
    s.playGivenSong = false;
    const Handle item = playing();
    ASSERT_EQ(app->audio.currentSongPath, silent.string());
    EXPECT_FALSE(runUntil([&] { return playing() != item; }, 9.0)); // the window fills first
    EXPECT_TRUE(runUntil([&] { return playing() != item; }, 3.0));
    EXPECT_EQ(s.silenceRestarts, 1);
}

// Excerpts start on music: songs of every kind with 20 s of silence and then 40 s of music,
// each given a random start in its silence (the shortest play time of 40 s leaves no other
// start), are heard within half a second: the level the mixer measures on the new item.
TEST_F(Sequencer, ARandomStartInSilenceIsHeardWithinHalfASecond) {
    const std::string late = "if(gte(t,20),0.4*sin(2*PI*440*t),0)";
    const auto mp3 = data.path() / "late.mp3", flac = data.path() / "late.flac",
               m4a = data.path() / "late.m4a", midi = data.path() / "late.mid",
               module = data.path() / "late.mod";
    ASSERT_TRUE(encodeSignal(mp3, late, 60.0, "-c:a libmp3lame -b:a 128k"));
    ASSERT_TRUE(encodeSignal(flac, late, 60.0, "-c:a flac"));
    ASSERT_TRUE(encodeSignal(m4a, late, 60.0, "-c:a aac -b:a 128k"));
    std::vector<MidiNote> notes; // 480 ticks are 0.5 s
    for (int i = 0; i < 40; ++i)
        notes.push_back({19200 + i * 960, 900, 60 + i % 12});
    writeBytes(midi, makeMidiFile(notes));
    writeBytes(module, makeProTrackerModule(500, 167)); // 0.12 s a row
    useLibrary({{mp3.string(), flac.string(), m4a.string(), midi.string(), module.string()}});
    app->settings.songPlayDurationMin = 40;
    app->settings.songPlayDurationMax = 45;
    startAudioOnly();
    SequencerState& s = app->stations.player.sequencer;
    for (int song = 0; song < 5; ++song) {
        const std::string path = app->library.playlists[0].songs[size_t(song)].songPath;
        SCOPED_TRACE(path);
        s.playGivenSong = true;
        s.givenPlaylistIndex = 0;
        s.givenSongIndex = song;
        change();
        s.playGivenSong = false;
        const Handle item = playing();
        ASSERT_EQ(app->audio.currentSongPath, path);
        EXPECT_GT(s.startPosition, 19.9); // moved on from the random start to the music
        EXPECT_LT(s.startPosition, 20.2);
        EXPECT_GT(s.endTime, s.startPosition + 39.0); // the play time counts from there
        int heardAfterMs = -1;
        for (int ms = 10; ms <= 1000 && heardAfterMs < 0; ms += 10) {
            pullMs(10);
            const auto level = eng().level(item);
            if (level && std::max(level->left, level->right) > 300) // above -40 dB
                heardAfterMs = ms;
        }
        RecordProperty("heard_after_ms_" + std::to_string(song), std::to_string(heardAfterMs));
        EXPECT_GT(heardAfterMs, 0);
        EXPECT_LE(heardAfterMs, 500);
        waitForRelease();
    }
}

TEST_F(Sequencer, NothingHappensWhileAReleaseWaitsOrTheAudioIsStopped) {
    useLibrary({{media().mp3, media().flac}});
    startPlaying();
    change();
    const Handle h = playing();
    app->stations.player.sequencer.endTime = 0.0; // would end now
    checkSongEnd(*app);
    EXPECT_EQ(playing(), h);

    // Nor while the audio is stopped.
    releaseAudio(*app);
    const size_t history = app->stations.songHistory.size();
    checkSongEnd(*app);
    EXPECT_EQ(app->stations.songHistory.size(), history);
}

} // namespace
} // namespace tr::test

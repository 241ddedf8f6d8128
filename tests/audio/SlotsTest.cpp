#include "audio/Slots.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Sequencer.hpp"
#include "stations/Selection.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace tr::test {
namespace {

class Slots : public PlayerFixture {};

TEST_F(Slots, FirstSongFillsBothNamesOfTheFirstPair) {
    useLibrary({{media().mp3}});
    startPlaying();
    AudioState& a = app->audio;
    EXPECT_FALSE(a.loadIntoMain);
    ASSERT_NE(a.musicStream, 0u);
    EXPECT_EQ(a.musicStream, a.musicStreamNext);
    EXPECT_EQ(eng().channelState(a.musicStream), engine::ChannelState::Playing);
    EXPECT_EQ(a.currentTitle, "Tone A");
    EXPECT_EQ(a.currentSongPath, media().mp3);
    EXPECT_EQ(app->library.playlists[0].songs[0].playCount, 1);
    EXPECT_EQ(app->stations.player.sequencer.currentStream, a.musicStream);
}

TEST_F(Slots, APlayCountAtTheTopOfItsRangeStaysThere) {
    // What a stored count too large for the range reads as.
    useLibrary({{media().mp3}});
    app->library.playlists[0].songs[0].playCount = std::numeric_limits<int>::max();
    startPlaying();
    EXPECT_EQ(app->library.playlists[0].songs[0].playCount, std::numeric_limits<int>::max());
}

TEST_F(Slots, NewStreamsStartSilentInEitherSlot) {
    useLibrary({{media().mp3}});
    startAudioOnly();
    for (bool intoMain : {true, false}) {
        app->audio.loadIntoMain = intoMain;
        Handle h = loadSongOrStation(*app, false, Pick{0, 0, -1, 0});
        ASSERT_NE(h, 0u);
        EXPECT_EQ(intoMain ? app->audio.musicStream : app->audio.musicStreamNext, h);
        EXPECT_FLOAT_EQ(eng().volume(h), 0.0f) << intoMain;
    }
    EXPECT_EQ(log.count("Loading song/radio into main musicStream."), 1);
    EXPECT_EQ(log.count("Loading next song/radio into musicStreamNext."), 1);
}

TEST_F(Slots, ReloadingASlotFreesTheStreamItHeld) {
    useLibrary({{media().mp3}});
    startAudioOnly();
    app->audio.loadIntoMain = true;
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(loadSongOrStation(*app, false, Pick{0, 0, -1, 0}), 0u);
    EXPECT_EQ(eng().openStreamCount(), 1);
}

TEST_F(Slots, InvalidIndicesAreRefusedByBothLoaders) {
    useLibrary({{media().mp3}});
    startAudioOnly();
    struct Case {
        Pick pick;
        const char* message;
    };
    for (Case c : {Case{{5, 0, -1, 0}, "Error: Invalid playlist index."},
                   Case{{-1, 0, -1, 0}, "Error: Invalid playlist index."},
                   Case{{0, 9, -1, 0}, "Error: Invalid song index."}}) {
        log.clear();
        EXPECT_EQ(loadTrackerSong(*app, c.pick), 0u);
        EXPECT_EQ(loadSongOrStation(*app, false, c.pick), 0u);
        EXPECT_EQ(log.count(c.message), 2) << c.message;
    }
}

TEST_F(Slots, ModuleThatFailsGetsNoRetryAndNoNewPick) {
    const std::string broken = (data.path() / "broken.mod").string();
    data.write("broken.mod", std::string(2000, 'x'));
    useLibrary({{broken, media().mp3}});
    startAudioOnly();
    const size_t historyBefore = app->stations.songHistory.size();
    EXPECT_EQ(loadTrackerSong(*app, Pick{0, 0, -1, 0}), 0u);
    EXPECT_EQ(log.count("Error creating trackerStreamNext (HMUSIC). Error code: "), 1);
    EXPECT_EQ(log.count("Loading next song into trackerStreamNext as HMUSIC."), 1);
    EXPECT_EQ(app->stations.songHistory.size(), historyBefore);
}

TEST_F(Slots, BrokenFileIsTriedThreeTimesThenReplaced) {
    useLibrary({{media().brokenMp3}, {media().mp3}});
    startAudioOnly();
    Handle h = loadSongOrStation(*app, false, Pick{0, 0, -1, 0});
    EXPECT_GE(log.count("Error creating stream. Error code: "), 3);
    EXPECT_GE(log.count("Failed to create stream after 3 attempts. Attempting to play next song."),
              1);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(app->audio.currentSongPath, media().mp3);
}

TEST_F(Slots, LibraryWhereNothingOpensEndsTheReplacements) {
    useLibrary({{media().brokenMp3}});
    startAudioOnly();
    EXPECT_EQ(loadSongOrStation(*app, false, Pick{0, 0, -1, 0}), 0u);
    EXPECT_EQ(log.count("Failed to create stream after 3 attempts."), 21);
    EXPECT_EQ(app->audio.musicStreamNext, 0u);
}

// Thirty broken files and one good song: a file that failed to open is not drawn again this
// run, so thirty changes meet each broken file at most once and always end on the good song.
TEST_F(Slots, FilesThatFailedToOpenAreSetAsideForTheRun) {
    std::vector<std::string> songs;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "broken" + std::to_string(i) + ".mp3";
        data.write(name, std::string(4096, 'Z'));
        songs.push_back((data.path() / name).string());
    }
    songs.push_back(media().mp3);
    useLibrary({songs});
    app->settings.historyDepth = 0;
    startPlaying();
    for (int i = 0; i < 30; ++i) {
        change();
        EXPECT_EQ(app->audio.currentSongPath, media().mp3);
        waitForRelease();
    }
    // Three attempts for each broken file, once.
    EXPECT_LE(log.count("Error creating stream. Error code: "), 3 * 30);
    EXPECT_EQ(size_t(log.count("Error creating stream. Error code: ")),
              3 * app->audio.loader.brokenFiles.size());
    // What never opened is no play: no play count, no history entry.
    const auto& played = app->library.playlists[0].songs;
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(played[i].playCount, 0) << i;
    EXPECT_GE(played[30].playCount, 1);
    for (const HistoryEntry& e : app->stations.songHistory)
        EXPECT_EQ(e.songIndex, 30);
}

// Hotkey 4 (the first-song start) while a song plays: a normal song change, so the old song
// fades out and is freed instead of playing on beside the new one.
TEST_F(Slots, FirstSongStartWhilePlayingIsASongChange) {
    useLibrary({{media().mp3, media().flac}});
    startPlaying();
    const Handle old = playing();
    startPlayback(*app);
    ASSERT_TRUE(settleLoad());
    EXPECT_NE(playing(), old);
    EXPECT_EQ(app->stations.player.sequencer.releaseInProgress, 1);
    ASSERT_TRUE(waitForRelease());
    EXPECT_LT(eng().volume(old), 0.0f); // freed
    EXPECT_EQ(eng().openStreamCount(), 1);
}

// The audio toggle with the song paused releases the audio (a paused slot is active), rather
// than starting a second output over it.
TEST_F(Slots, AudioToggleWithAPausedSongReleasesIt) {
    useLibrary({{media().mp3}});
    startPlaying();
    togglePause(*app);
    ASSERT_EQ(eng().channelState(playing()), engine::ChannelState::Paused);
    toggleAudio(*app);
    EXPECT_EQ(app->audio.engine, nullptr);
}

// Pause during a crossfade (here a module coming in over an MP3 fading out): the song the
// user hears pauses, and the outgoing one with it; resume brings both back, and the fade goes
// on to its end.
TEST_F(Slots, PauseDuringACrossfadePausesTheSongComingIn) {
    useLibrary({{media().mp3}, {media().module}});
    app->settings.FADE_DURATION_MS = 2000;
    startPlaying();
    const Handle outgoing = playing();
    SequencerState& s = app->stations.player.sequencer;
    s.playGivenSong = true;
    s.givenPlaylistIndex = 1;
    s.givenSongIndex = 0;
    change();
    s.playGivenSong = false;
    const Handle incoming = playing();
    ASSERT_NE(incoming, outgoing);
    pullMs(500); // mid-fade: both play
    ASSERT_EQ(eng().channelState(outgoing), engine::ChannelState::Playing);

    togglePause(*app);
    EXPECT_EQ(eng().channelState(incoming), engine::ChannelState::Paused);
    EXPECT_EQ(eng().channelState(outgoing), engine::ChannelState::Paused);
    pullMs(50);
    togglePause(*app);
    EXPECT_EQ(eng().channelState(incoming), engine::ChannelState::Playing);
    EXPECT_EQ(eng().channelState(outgoing), engine::ChannelState::Playing);
    EXPECT_TRUE(waitForRelease());
    EXPECT_EQ(eng().channelState(incoming), engine::ChannelState::Playing);
}

// The song search open with nothing found: a change plays a song of the normal selection.
TEST_F(Slots, SearchWithoutResultsFallsThroughToTheSelection) {
    useLibrary({{media().mp3, media().flac}});
    startPlaying();
    SequencerState& s = app->stations.player.sequencer;
    s.playSearchResult = true;
    s.searchResultIndex = 0; // no search text: no results
    const Handle before = playing();
    change();
    EXPECT_NE(playing(), before);
    EXPECT_NE(playing(), 0u);
    EXPECT_EQ(log.count("Error: Invalid playlist index."), 0);
    s.playSearchResult = false;
}

class StationSlots : public Slots {
protected:
    void SetUp() override {
        useLibrary({{media().mp3}});
        for (int i = 0; i < 3; ++i) {
            InternetStation s;
            s.name = "Station " + std::to_string(i);
            s.url =
                i == 0 ? "http://127.0.0.1:9/good" : "http://127.0.0.1:9/dead" + std::to_string(i);
            app->radio.internetStations.push_back(s);
        }
        startAudioOnly();
        app->stations.player.pickIsStation = true; // as the selection leaves it for a station
        // The station "plays" a local file: only the address decides whether it opens.
        app->audio.stations.openUrlStream = [this](App&, engine::AudioEngine&,
                                                   const std::string& url) -> Handle {
            opened.push_back(url);
            return url.find("good") != std::string::npos ? eng().createFileStream(media().mp3) : 0;
        };
    }
    std::vector<std::string> opened;
};

TEST_F(StationSlots, ThreeFailuresOnTheLastStationRetryWithTheFirst) {
    app->stations.player.internetStationIndex = 2;
    Handle h = loadSongOrStation(*app, true, Pick{2, 0, 2, 0});
    ASSERT_NE(h, 0u);
    EXPECT_EQ(opened.size(), 4u);
    EXPECT_EQ(log.count("Failed to fix URL. Retrying with original..."), 3);
    EXPECT_EQ(app->stations.player.internetStationIndex, 0);
    EXPECT_EQ(app->audio.currentTitle, "Station 0");
    EXPECT_FLOAT_EQ(eng().volume(h), 0.0f);
}

TEST_F(StationSlots, RepairedAddressIsUsedForTheNextAttempt) {
    app->audio.stations.repairStationUrl = [](App&, const std::string& name) {
        return name == "Station 1" ? std::string("http://127.0.0.1:9/good-again") : "";
    };
    app->stations.player.internetStationIndex = 1;
    ASSERT_NE(loadSongOrStation(*app, true, Pick{1, 0, 1, 0}), 0u);
    EXPECT_EQ(log.count("URL fixed. Retrying..."), 1);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], "http://127.0.0.1:9/good-again");
    EXPECT_EQ(app->audio.currentTitle, "Station 1");
}

TEST_F(StationSlots, PlaylistAddressIsResolvedOnlyWhenItHasEntries) {
    app->radio.internetStations[1].url = "http://127.0.0.1:9/list.pls";
    std::vector<std::string> entries;
    app->audio.stations.resolvePlaylist = [&](App&, const std::string&) { return entries; };
    app->stations.player.internetStationIndex = 1;
    loadSongOrStation(*app, true, Pick{1, 0, 1, 0});
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened[0], "http://127.0.0.1:9/list.pls"); // empty playlist: the address stays
    opened.clear();
    entries = {"http://127.0.0.1:9/good-first", "http://127.0.0.1:9/second"};
    app->stations.player.internetStationIndex = 1;
    loadSongOrStation(*app, true, Pick{1, 0, 1, 0});
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened[0], "http://127.0.0.1:9/good-first");
}

TEST_F(Slots, PauseResumesAndStopFreesOnlyTheModules) {
    useLibrary({{media().mp3}, {media().module}});
    app->settings.rawTracker = 0; // the first song is the MP3
    startPlaying();
    Handle h = playing();
    ASSERT_NE(h, 0u);
    togglePause(*app);
    EXPECT_EQ(eng().channelState(h), engine::ChannelState::Paused);
    togglePause(*app);
    EXPECT_EQ(eng().channelState(h), engine::ChannelState::Playing);

    app->audio.loadIntoMain = true;
    Handle module = loadTrackerSong(*app, Pick{1, 0, -1, 0});
    ASSERT_NE(module, 0u);
    stopAllStreams(*app);
    EXPECT_EQ(app->audio.trackerStream, 0u);
    EXPECT_LT(eng().volume(module), 0.0f); // freed
    const Handle music = app->audio.musicStreamNext;
    EXPECT_EQ(eng().channelState(music), engine::ChannelState::Stopped);
    EXPECT_GE(eng().volume(music), 0.0f); // stopped, still open
}

TEST_F(Slots, ReleaseFreesEveryStreamAndToggleStartsAgain) {
    useLibrary({{media().mp3, media().flac}});
    startPlaying();
    change();
    std::shared_ptr<engine::AudioEngine> old = app->audio.engine;
    releaseAudio(*app);
    EXPECT_EQ(app->audio.engine, nullptr);
    EXPECT_EQ(old->openStreamCount(), 0);
    EXPECT_EQ(app->audio.musicStream, 0u);
    old.reset();

    toggleAudio(*app); // nothing plays: start
    ASSERT_TRUE(settleLoad());
    ASSERT_NE(app->audio.engine, nullptr);
    EXPECT_NE(playing(), 0u);
    EXPECT_TRUE(app->display.displayRefreshRequested);
    toggleAudio(*app); // something plays: release
    EXPECT_EQ(app->audio.engine, nullptr);
}

} // namespace
} // namespace tr::test

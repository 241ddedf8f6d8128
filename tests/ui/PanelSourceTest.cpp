// What the panel reads from the playing player: the engine's stream on the manual output, read
// afresh for every frame.

#include "ui/PanelSource.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "display/DisplayState.hpp"
#include "display/Frame.hpp"
#include "display/PanelModel.hpp"
#include "display/PanelText.hpp"
#include "display/RecordingCanvas.hpp"

#include <cstdio>

namespace tr::test {
namespace {

class PanelSource : public PlayerFixture {
protected:
    PanelModel model() {
        PanelModel m;
        collectPanelModel(*app, m);
        return m;
    }
    // The time line of the frame drawn now.
    std::string timeLine() {
        PanelModel m = model();
        RecordingCanvas canvas(500, 155);
        drawFrame(app->display, app->settings, m, canvas, Scale{1, 1});
        for (const RecordingCanvas::Text& t : canvas.texts)
            if (t.text.rfind("Time: ", 0) == 0)
                return t.text;
        return {};
    }
    // "Time: mm:ss / mm:ss" of the item that plays, as the engine has it now.
    std::string playingTimes() {
        const int pos = static_cast<int>(eng().position(playing()));
        const int len = static_cast<int>(eng().length(playing()));
        char buf[64];
        std::snprintf(buf, sizeof buf, "Time: %02d:%02d / %02d:%02d", pos / 60, pos % 60, len / 60,
                      len % 60);
        return buf;
    }
};

TEST_F(PanelSource, TimeLineShowsTheNewItemFromTheFirstFrameAfterAChange) {
    useLibrary({{media().mp3}, {media().shortMp3}});
    app->settings.songPlayDurationMax = 0; // every item from its start
    app->settings.FADE_DURATION_MS = 2000; // the old item is still fading for a while
    startPlaying();
    run(4.5);
    ASSERT_GE(eng().position(playing()), 4.0);

    for (int round = 0; round < 3; ++round) {
        change();
        EXPECT_EQ(timeLine().substr(0, 19), playingTimes()) << "right after change " << round;
        run(1.2); // the fade-out runs: the end-of-song check is held back meanwhile
        EXPECT_EQ(timeLine().substr(0, 19), playingTimes()) << "during the fade " << round;
        waitForRelease();
    }
}

TEST_F(PanelSource, VolumeIsThePlayingStreamsWhileItFadesIn) {
    useLibrary({{media().mp3}});
    app->settings.FADE_DURATION_MS = 2000;
    app->settings.volumeLevel = 0.8f;
    startPlaying();
    app->audio.loudness.realTimeVolume = false;
    change();
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i) {
        run(0.5);
        const PanelModel m = model();
        EXPECT_FLOAT_EQ(m.volume, eng().volume(playing()));
        seen.push_back(m.volume);
    }
    EXPECT_GT(seen[0], 0.0f);
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
    EXPECT_LT(seen[2], 0.8f);
}

TEST_F(PanelSource, PauseAndStopAreShown) {
    useLibrary({{media().mp3}});
    startPlaying();
    run(0.5);
    EXPECT_EQ(model().transport, Transport::Playing);
    togglePause(*app);
    EXPECT_EQ(model().transport, Transport::Paused);
    togglePause(*app);
    EXPECT_EQ(model().transport, Transport::Playing);
    run(1.0);
    const double at = eng().position(playing());
    stopAllStreams(*app);
    releaseAudio(*app);
    const PanelModel stopped = model();
    EXPECT_EQ(stopped.transport, Transport::Stopped);
    // The time line keeps where the item stood.
    EXPECT_NEAR(stopped.position, at, 0.6);
}

// With no folder registered the library comes from the working folder's "Music" folder; its
// songs get their breadcrumb, and the hint only shows while that folder gave nothing.
TEST_F(PanelSource, SongsOfTheWorkingFoldersMusicAreNoMissingMusicFolder) {
    app->paths.workingDirectory = "/home/u/radio";
    app->settings.directoryPaths.clear();
    Playlist jazz;
    jazz.albumName = "late_night";
    Song song;
    song.songPath = "/home/u/radio/Music/late_night/blue.mp3";
    song.musicType = MusicType::Mp3;
    jazz.songs = {song};
    app->library.playlists = {jazz};
    app->library.counts.playableSongCount = 1;
    app->audio.currentSongPath = song.songPath;
    app->audio.loadedPlaylistIndex = 0;
    app->audio.loadedSongIndex = 0;
    app->stations.player.currentKind = ItemKind::Mp3;
    app->stations.player.stationMode = 0;
    app->stations.player.currentPlaylistIndex = 0;

    PanelModel m = model();
    EXPECT_FALSE(m.noMusicFolderBreadcrumb);
    EXPECT_EQ(m.breadcrumb, "MP3 > Music > Late Night"); // as a registered folder shows
    EXPECT_NE(m.stationLine, kNoMusicStationLine);

    app->library.playlists.clear();
    app->library.counts.playableSongCount = 0;
    app->audio.currentSongPath.clear();
    m = model();
    EXPECT_TRUE(m.noMusicFolderBreadcrumb);
    EXPECT_EQ(m.stationLine, kNoMusicStationLine);
}

} // namespace
} // namespace tr::test

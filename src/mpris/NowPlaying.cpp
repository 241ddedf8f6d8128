#include "mpris/NowPlaying.hpp"

#include "app/App.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loudness.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "display/PanelText.hpp"
#include "stations/NowPlaying.hpp"

#include <algorithm>
#include <cmath>

namespace tr {
namespace {

// The two slots of the current kind, the one that plays first.
PlaybackStatus statusOf(App& app) {
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng)
        return PlaybackStatus::Stopped;
    const AudioState& a = app.audio;
    const bool tracker = trackerPlaying(app);
    const Handle slots[2] = {tracker ? a.trackerStream.load() : a.musicStream.load(),
                             tracker ? a.trackerStreamNext.load() : a.musicStreamNext.load()};
    bool paused = false;
    for (Handle h : slots) {
        if (!h)
            continue;
        engine::ChannelState state = eng->channelState(h);
        if (state == engine::ChannelState::Playing)
            return PlaybackStatus::Playing;
        paused = paused || state == engine::ChannelState::Paused;
    }
    return paused ? PlaybackStatus::Paused : PlaybackStatus::Stopped;
}

std::string stationName(const App& app) {
    if (!app.radio.stationName.empty() && app.radio.stationName != "Unknown Station")
        return app.radio.stationName;
    return app.audio.currentTitle; // the name in the station list
}

int64_t microseconds(double seconds) {
    return seconds > 0 ? int64_t(std::llround(seconds * 1e6)) : 0;
}

} // namespace

std::string playingSongPath(App& app) {
    const Song* song = currentSong(std::as_const(app));
    return song ? song->songPath : std::string();
}

NowPlaying nowPlaying(App& app, const SongTags* tags) {
    NowPlaying n;
    engine::AudioEngine* eng = audioEngine(app);
    n.status = statusOf(app);
    // The level the user set (the panel's volume bar); volumeLevel itself is the loudness
    // correction's gain while real-time volume is on.
    n.volume = std::clamp(double(app.audio.loudness.currentVolume), 0.0, 1.0);
    n.canPlay = true;
    n.canPause = eng != nullptr;
    n.canGoNext = eng != nullptr;
    n.canGoPrevious = eng != nullptr && app.stations.player.historyPosition > 0;
    if (n.status == PlaybackStatus::Stopped)
        return n;

    const Handle h = playingHandle(app);
    n.item = h;
    if (internetStationPlaying(app)) {
        n.album = stationName(app);
        const std::string& stream = app.radio.songTitle;
        n.title = stream.empty() || stream == "Unknown Song" ? n.album : stream;
        return n;
    }
    const double length = eng->length(h);
    n.lengthUs = microseconds(length);
    n.canSeek = length > 0;
    n.title = app.audio.currentTitle;
    if (const Song* song = currentSong(std::as_const(app))) {
        n.songPath = song->songPath;
        const Playlist& playlist = app.library.playlists[size_t(app.audio.loadedPlaylistIndex)];
        n.album = folderDisplayName(playlist.albumName);
    }
    if (tags && !n.songPath.empty()) {
        if (!tags->title.empty())
            n.title = tags->title;
        n.artist = tags->artist;
    }
    return n;
}

int64_t playPositionUs(App& app) {
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng || statusOf(app) == PlaybackStatus::Stopped)
        return 0;
    return microseconds(eng->position(playingHandle(app)));
}

void mediaPlay(App& app) {
    switch (statusOf(app)) {
    case PlaybackStatus::Playing:
        return;
    case PlaybackStatus::Paused:
        togglePause(app);
        return;
    case PlaybackStatus::Stopped:
        if (!audioEngine(app))
            initAudio(app); // as the Start command after a Stop
        startPlayback(app);
        return;
    }
}

void mediaPause(App& app) {
    if (statusOf(app) == PlaybackStatus::Playing)
        togglePause(app);
}

void mediaPlayPause(App& app) {
    if (statusOf(app) == PlaybackStatus::Playing)
        togglePause(app);
    else
        mediaPlay(app);
}

void mediaStop(App& app) {
    stopAllStreams(app);
    releaseAudio(app);
}

void mediaNext(App& app) {
    if (audioEngine(app))
        changeSong(app);
}

void mediaPrevious(App& app) {
    if (audioEngine(app))
        previousSong(app);
}

bool mediaSeekTo(App& app, int64_t positionUs) {
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng || internetStationPlaying(app) || statusOf(app) == PlaybackStatus::Stopped)
        return false;
    const Handle h = playingHandle(app);
    const double length = eng->length(h);
    if (length <= 0)
        return false;
    SequencerState& s = app.stations.player.sequencer;
    const double from = eng->position(h);
    const double to = std::clamp(double(positionUs) / 1e6, 0.0, length);
    if (!eng->seek(h, to))
        return false;
    // The end-of-song check ends the excerpt near its end time: move it with the position.
    s.endTime += to - from;
    s.playPosition = to;
    return true;
}

void mediaSetVolume(App& app, double volume) {
    if (std::isnan(volume))
        return;
    app.settings.volumeLevel = float(std::clamp(volume, 0.0, 1.0));
    applyVolumeLevel(app);
}

} // namespace tr

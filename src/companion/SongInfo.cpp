#include "companion/SongInfo.hpp"

#include "app/App.hpp"
#include "audio/Slots.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "companion/CommandFile.hpp"
#include "display/PanelText.hpp"
#include "library/Library.hpp"
#include "stations/NowPlaying.hpp"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tr {
namespace {

static_assert(std::endian::native == std::endian::little, "songInfo.txt is little-endian");

template <typename T> void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

void putText(std::string& out, const std::string& text) {
    put(out, uint32_t(text.size()));
    out += text;
}

// The engine counts seconds; the game reads byte positions of a 44100 Hz stereo stream of
// 32-bit floats, 8 bytes a frame.
uint64_t bytesOf(double seconds) {
    return seconds > 0 ? uint64_t(seconds * 44100.0 * 8.0) : 0;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

} // namespace

void fillSongInfo(App& app) {
    SongInfoRecord& r = app.companion.songInfo;
    const PlayerState& p = app.stations.player;
    const SequencerState& seq = p.sequencer;
    const MusicSettings& s = app.settings;

    if (internetStationPlaying(app)) {
        r.title = app.radio.stationName;
        r.subtitle = app.radio.songTitle;
        if (p.customInternetPick)
            r.favoriteCount = 0;
        else if (const InternetStation* station = currentInternetStation(app))
            r.favoriteCount = station->favoriteCount;
        // A directory search result has no count: the last one stays.
    } else if (const Song* song = currentSong(app)) {
        r.title = app.audio.currentTitle;
        const auto folders = songFolderItems(song->songPath, s.directoryPaths);
        r.subtitle = folders.empty() ? std::string() : folders.front();
        r.favoriteCount = song->favoriteCount;
    }

    r.position = seq.playPosition;
    r.length = seq.songLength;
    if (engine::AudioEngine* eng = audioEngine(app)) {
        const Handle playing = playingHandle(app);
        const double position = eng->position(playing);
        const double length = eng->length(playing);
        if (position >= 0)
            r.position = position;
        if (length >= 0)
            r.length = length;
    }
    r.positionBytes = bytesOf(r.position);
    r.lengthBytes = bytesOf(r.length);
    r.volume = app.audio.loudness.currentVolume;
    r.fadeDurationMs = s.FADE_DURATION_MS;
    r.rawFav = s.rawFav;
    r.rawMidi = s.rawMIDI;
    r.rawMp3 = s.rawMP3;
    r.rawTracker = s.rawTracker;
    r.rawRadio = s.rawRadio;
    r.songsBeforeSoundfontChange = s.songsBeforeSoundfontChange;
    r.songPlayDurationMin = s.songPlayDurationMin;
    r.songPlayDurationMax = s.songPlayDurationMax;
    r.iSongPlayDurationMin = s.iSongPlayDurationMin;
    r.iSongPlayDurationMax = s.iSongPlayDurationMax;
    r.loadedSongIndex = app.audio.loadedSongIndex;
    r.loadedPlaylistIndex = app.audio.loadedPlaylistIndex;
    r.fadeOutStart = seq.endTime;
    r.startPosition = seq.startPosition;
    r.stationMode = p.stationMode;
}

std::string formatSongInfo(const SongInfoRecord& r) {
    std::string out;
    out.reserve(120 + r.title.size() + r.subtitle.size());
    putText(out, r.title);
    putText(out, r.subtitle);
    put(out, r.position);
    put(out, r.lengthBytes);
    put(out, r.length);
    put(out, r.positionBytes);
    put(out, r.volume);
    for (int32_t v :
         {r.favoriteCount, r.fadeDurationMs, r.rawFav, r.rawMidi, r.rawMp3, r.rawTracker,
          r.rawRadio, r.songsBeforeSoundfontChange, r.songPlayDurationMin, r.songPlayDurationMax,
          r.iSongPlayDurationMin, r.iSongPlayDurationMax, r.loadedSongIndex, r.loadedPlaylistIndex})
        put(out, v);
    put(out, r.fadeOutStart);
    put(out, r.startPosition);
    put(out, r.stationMode);
    return out;
}

bool writeSongInfo(App& app) {
    const std::string path = joinPath(channelFolder(app), "songInfo.txt");
    const std::string temp = path + ".tmp";
    const std::string bytes = formatSongInfo(app.companion.songInfo);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        ok = writeAll(fd, bytes);
        ok = ::close(fd) == 0 && ok;
        ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
        if (!ok)
            ::unlink(temp.c_str());
    }
    if (!ok)
        logErr("Unable to open file for writing: " + path);
    return ok;
}

} // namespace tr

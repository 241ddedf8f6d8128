#pragma once
// What the desktop's media controls see and do: the playing item, its state and the controls,
// in the player's own terms (no D-Bus here). User-interface thread only.

#include "mpris/SongTags.hpp"

#include <cstdint>
#include <string>

namespace tr {

struct App;

enum class PlaybackStatus { Playing, Paused, Stopped };

struct NowPlaying {
    PlaybackStatus status = PlaybackStatus::Stopped;
    uint32_t item = 0;    // the playing stream's handle: a new one for every item; 0 for none
    std::string title;    // the song's own tag, else the title the panel shows; the stream
                          // title of an internet station
    std::string artist;   // the song's own tag; empty for stations
    std::string album;    // the song's playlist, or the station's name
    std::string songPath; // a local song's file; empty for stations
    int64_t lengthUs = 0; // 0 when unknown (stations)
    double volume = 0.0;  // the master volume, 0 to 1
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool operator==(const NowPlaying&) const = default;
};

// The state now. `tags` are the playing song's own tags when known (for `songPath`).
NowPlaying nowPlaying(App& app, const SongTags* tags);
// The local song's file that plays now, or empty; for the tag reader.
std::string playingSongPath(App& app);
// The playing item's position in microseconds; 0 when nothing plays.
int64_t playPositionUs(App& app);

// The controls. Each does what the player's own command of that name does.
void mediaPlay(App& app);      // resume a pause, or start the audio when it is stopped
void mediaPause(App& app);     // only while playing
void mediaPlayPause(App& app); // pause while playing, else play
void mediaStop(App& app);      // the Stop command: every stream stopped, the audio released
void mediaNext(App& app);      // the next song
void mediaPrevious(App& app);  // one step back in the song history
// Moves a local song to `positionUs` (clamped to the song); the excerpt keeps the play time it
// had left. False when the item cannot seek (an internet station, nothing playing).
bool mediaSeekTo(App& app, int64_t positionUs);
void mediaSetVolume(App& app, double volume); // clamped to 0..1

} // namespace tr

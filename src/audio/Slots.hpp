#pragma once
// The audio output and the four playback slots: starting and releasing the output, loading a
// pick into the free slot pair, the first song after a start, pause, stop.
// User-interface thread only.

#include "audio/AudioState.hpp"

namespace tr {

struct App;
struct Pick;

// The audio restart sequence: a new engine (message box on failure, then releaseAudio), then
// the soundfont set-up with its message boxes.
void initAudio(App& app);

// Loads a tracker module of the library into the tracker slot that `loadIntoMain` names.
// Returns the handle, or 0 (logged; no retry).
Handle loadTrackerSong(App& app, const Pick& pick);

// Loads a local song (a file stream) or an internet station into the music slot that
// `loadIntoMain` names, with three attempts and then a replacement pick. Returns the handle or 0.
Handle loadSongOrStation(App& app, bool isStation, const Pick& pick);

// Releases everything, starts the output again and plays a first song.
void restartAudio(App& app);
// Releases the audio when a slot plays, else starts it and plays a first song.
void toggleAudio(App& app);
// Pauses or resumes the current kind's slot (main slot first).
void togglePause(App& app);
// Stops both music slots; stops and frees both tracker slots.
void stopAllStreams(App& app);

// The playing item: the tracker or music slot (by `currentKind` 2) of the pair that
// `loadIntoMain` does not name.
Handle playingHandle(const App& app);

// The engine, or null while the audio is released.
engine::AudioEngine* audioEngine(App& app);

// Sleeps `ms` milliseconds through the state's sleep hook. Any thread.
void audioSleep(App& app, int ms);

// The last engine error of this thread as the number the log lines print.
int engineErrorCode(const engine::AudioEngine* engine);

} // namespace tr

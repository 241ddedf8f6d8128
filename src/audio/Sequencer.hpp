#pragma once
// The playback sequencer: every song change of the program goes through it. It takes the next
// pick (history walk, search result, one-off request or the selection), fades the playing item
// out while the pick loads into the free slot pair, gives it a random start and play time, and
// notices when that time is used up. User-interface thread only.

#include <cstdint>

namespace tr {

struct App;
struct LoadRequest;

// The song change.
void changeSong(App& app);

// One step back in the song history; nothing at its oldest entry.
void previousSong(App& app);
// The station walk (stations/StationList.hpp), then a song change.
void nextStation(App& app);
void previousStation(App& app);

// Start position and end time of a tracker module / of a music stream or station just loaded,
// chosen and seeked to on the calling thread.
void setTrackerTiming(App& app, uint32_t module);
void setStreamTiming(App& app, uint32_t stream);

// The start a local item will get, drawn before it loads: a random start unless the play times
// are off or the history is walked. `knownLength` < 0 when the item is not open yet (the
// draw is then made for any stream; one shorter than the random-start length leaves it unused).
void planStart(App& app, LoadRequest& request, double knownLength);
// The start and end time of the item just swapped in, from what its load chose.
void takeStart(App& app, const LoadRequest& request);

// A random play time in seconds for the current item, from `startPosition`.
double randomPlayTime(App& app);

// Refreshes `currentStream`, `playPosition` and `songLength` from the engine.
void updatePlayPosition(App& app);

// The end-of-song check and the silence guard; run at least every 250 ms (timer 1). Does
// nothing while a release is in progress.
void checkSongEnd(App& app);

// Notes one tick of timer 1 (for the longest gap between two ticks, in seconds).
void noteFrameTick(App& app);
double longestFrameTickGap(const App& app);

// Stops both music slots and stops and frees both tracker slots at once (no fade).
void stopAllSlots(App& app);

// Plays the library song (playlist, song) at once, as a one-off request, whatever search the
// panel has open. Nothing for a pair outside the library.
void playLibrarySong(App& app, int32_t playlist, int32_t song);

} // namespace tr

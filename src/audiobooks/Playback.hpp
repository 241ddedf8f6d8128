#pragma once
// The book player: one file of one book at a time through a decode stream wrapped in a tempo
// stream (speed without pitch change), started where it was left, its position and progress
// recorded while it plays, and the walk on to the next file, book and series at each end.
// User-interface thread only; the end of a stream is posted to that thread.

#include <cstdint>
#include <string>

namespace tr {

struct App;

// Starts file f of book b of series s at its stored position (a little earlier after a pause,
// see resumeRewindSeconds). Out-of-range series or book: stops. A file index past the book's
// files starts file 0. A failure shows the "Playback Error" box.
void playAudioBookFile(App& app, int32_t s, int32_t b, int32_t f);
// Creates and starts the book stream at `start` seconds; false on failure (logged).
bool startBookStream(App& app, const std::string& path, double start);
// Stores position and progress of file, book and series; nothing unless a book plays.
void recordBookPosition(App& app);
void skipBookForward(App& app);
void skipBookBack(App& app);
// One step forward or back: a chapter mark inside the file when there is one, else a file
// through the whole library, wrapping around.
void nextBookFile(App& app);
void previousBookFile(App& app);
// The end of the book stream `stream` of generation `generation`; ignored when the book stream
// has changed since.
void onBookFileEnded(App& app, uint32_t stream, unsigned generation);
void toggleBookPause(App& app);
// Clamps `playbackSpeedPercent` to -95..5000 and applies it.
void applyBookPlaybackSpeed(App& app);
// Clamps to 0..1, applies it and stores it as the playing series' volume.
void setBookVolume(App& app, float volume);
void resumeLastPlayedBook(App& app);
// The listener picked a file in the book lists (a finished file starts again from 0).
void selectAudioBookFile(App& app, int32_t s, int32_t b, int32_t f);
// Position = fraction x length of the book stream.
void seekBookFraction(App& app, double fraction);
// Stops and frees the book stream and its filters, keeping the library; the position is
// recorded first.
void stopAudioBook(App& app);

bool audioBookPlaying(const App& app);
// Position and length of the book stream in seconds (0 without one).
double bookPosition(App& app);
double bookLength(App& app);

// How much earlier a book starts again after `pausedSeconds` of silence.
double resumeRewindSeconds(int64_t pausedSeconds);

// The sleep timer: fades the book out and pauses it after `minutes`, or at the end of the
// current chapter (or file); 0 minutes turns it off.
void setSleepTimer(App& app, int minutes);
void setSleepAtChapterEnd(App& app);
// Runs the sleep timer; part of timer 1.
void sleepTimerTick(App& app);

} // namespace tr

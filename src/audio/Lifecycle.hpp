#pragma once
// This subsystem's steps in the start-up and shutdown orders. Each returns whether its file
// could be opened where that matters to the caller.

#include <string>

namespace tr {

struct App;

// Starts the audio output at 44100 Hz with every decoder; false when it cannot start.
bool startAudio(App& app);
// Lists the .sf2 files of the soundfont folder; returns how many there are.
int findSoundfonts(App& app);
// Picks one soundfont at random and makes it the default of new MIDI streams; false when it
// cannot be opened.
bool pickInitialSoundfont(App& app);
// "Failed to load the selected soundfont.", once a run, shown by the event loop (so never
// before the main window is up).
void reportSoundfontFailure(App& app);
// Reads the music and audiobook equaliser settings (see audio/Equaliser.hpp).
void loadEqSettings(App& app);
void applyStartupVolume(App& app);
void startPlayback(App& app);
void releaseAudio(App& app);

} // namespace tr

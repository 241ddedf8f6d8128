#pragma once
// The library counts and the station mix weights that follow them. Main thread only.

namespace tr {

struct LibraryState;
struct MusicSettings;

// Recounts every count but internetStationCount, which the caller keeps up to date (the App
// form of recountLibrary takes it from the internet station list), and sets to 0 the mix
// weight of each kind that has nothing in it (rawFav, rawMP3, rawMIDI, rawTracker, rawRadio);
// the other weights stay as they are.
void recountLibrary(LibraryState& library, MusicSettings& settings);

} // namespace tr

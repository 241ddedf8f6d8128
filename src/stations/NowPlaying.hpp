#pragma once
// What plays now: the one answer that the window, the panel's controls, the favourite commands
// and the companion game link all read. User-interface thread only.

namespace tr {

struct App;
struct Song;
struct InternetStation;

// The current pick is an internet station.
bool internetStationPlaying(const App& app);

// The current pick is a tracker module (played from the tracker slots), or a MIDI song.
bool trackerPlaying(const App& app);
bool midiPlaying(const App& app);

// The library song loaded last for playing; null while an internet station plays, before the
// first load, or when the loaded index pair names no song (left from before a rebuild).
Song* currentSong(App& app);
const Song* currentSong(const App& app);

// The entry of the user's internet station list that plays; null while no station plays, for
// a directory search result or a custom station's own station (neither is an entry of that
// list), and when the tuned index names no entry.
InternetStation* currentInternetStation(App& app);
const InternetStation* currentInternetStation(const App& app);

} // namespace tr

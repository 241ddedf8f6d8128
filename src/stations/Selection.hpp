#pragma once
// Next-song selection: the kind draw, the general selector, the uniform fallback and the
// custom-station draw. Every pick is recorded in the song history (recordSongStart) and sets
// `previousKind`/`currentKind` of the player state. Main thread only.

#include <cstdint>

namespace tr {

struct App;

// The result of a selection. For an internet station `index` is the station's index and
// `song` 0. The loaders pass the last two fields along unchanged.
struct Pick {
    int32_t index = -1; // playlist or station
    int32_t song = -1;
    // The uniform fallback's draw: the song's position in the whole library. -1 without a
    // pick, the station's index for a station the loader tunes again, else 0.
    int32_t libraryDraw = -1;
    bool customInternet = false; // an internet station of the custom station's own list
    bool operator==(const Pick&) const = default;
};

// Kind draw codes.
inline constexpr int32_t kKindMidi = 0;
inline constexpr int32_t kKindMp3 = 1;
inline constexpr int32_t kKindTracker = 2;
inline constexpr int32_t kKindFavorite = 3;
inline constexpr int32_t kKindInternet = 4;
inline constexpr int32_t kKindNone = -1; // negative weight total

// Kind weights in the order the shares are compared.
struct KindWeights {
    int32_t midi = 0, mp3 = 0, fav = 0, radio = 0, tracker = 0;
};

// The kind for a draw r in 0..99: cumulative single-precision shares, each compared strictly
// (midi, mp3, favourite, radio; tracker takes the remainder). A zero total gives tracker.
int32_t kindForDraw(const KindWeights& weights, int r);

// The weights a selection draws with: the kind weights (the live ones are settings) and the
// favourites filter (the live one is the player's).
struct SelectionWeights {
    int32_t rawMIDI = 0, rawMP3 = 0, rawTracker = 0, rawFav = 0, rawRadio = 0;
    int32_t favoritesFilter = 0; // 0 all songs, 1 favourites only, 2 non-favourites only
};

// The live weights.
SelectionWeights liveWeights(const App& app);

// The kind draw. Writes its adjustments back into `weights`; the first call of the process
// never yields an internet station and leaves rawRadio as it found it. Without weights it
// draws with the live ones and keeps its adjustments in the settings.
int32_t chooseKind(App& app, SelectionWeights& weights);
int32_t chooseKind(App& app);

// The general selector (a fresh kind draw unless a music folder is tuned), with `weights`, or
// with the live weights (and their adjustments kept in the settings).
Pick selectNext(App& app, SelectionWeights& weights);
Pick selectNext(App& app);

// The three-part draw of the current custom station; (-1, -1, -1, 0) when no custom station
// is active or its weights add to nothing.
Pick selectForCustomStation(App& app);

// The n-th song of the library for n = rand() modulo the number of songs.
Pick pickUniformSong(App& app);

// Some song is a favourite (kind 3) or of that MusicType (0 to 2).
bool hasSongOfKind(const App& app, int32_t kind);

} // namespace tr

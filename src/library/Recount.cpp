#include "app/App.hpp"
#include "library/Lifecycle.hpp"

namespace tr {

void recountLibrary(App& app) {
    LibraryCounts& counts = app.library.counts;
    // The station list keeps internetStationCount up to date itself; the rest is counted here.
    const int32_t stations = counts.internetStationCount;
    counts = countLibrary(app.library.playlists);
    counts.internetStationCount = stations;

    // A kind with nothing in it takes no share of the station mix.
    MusicSettings& s = app.settings;
    if (counts.favoriteSongCount == 0)
        s.rawFav = 0;
    if (counts.mp3SongCount == 0)
        s.rawMP3 = 0;
    if (counts.midiSongCount == 0)
        s.rawMIDI = 0;
    if (counts.trackerSongCount == 0)
        s.rawTracker = 0;
    if (counts.internetStationCount == 0)
        s.rawRadio = 0;
}

bool hasPlayableSong(const App& app) {
    return app.library.counts.playableSongCount > 0;
}

} // namespace tr

#include "library/Recount.hpp"

#include "app/App.hpp"
#include "library/Lifecycle.hpp"

namespace tr {

void recountLibrary(LibraryState& library, MusicSettings& settings) {
    LibraryCounts& counts = library.counts;
    const int32_t stations = counts.internetStationCount;
    counts = countLibrary(library.playlists);
    counts.internetStationCount = stations;

    // A kind with nothing in it takes no share of the station mix.
    if (counts.favoriteSongCount == 0)
        settings.rawFav = 0;
    if (counts.mp3SongCount == 0)
        settings.rawMP3 = 0;
    if (counts.midiSongCount == 0)
        settings.rawMIDI = 0;
    if (counts.trackerSongCount == 0)
        settings.rawTracker = 0;
    if (counts.internetStationCount == 0)
        settings.rawRadio = 0;
}

void recountLibrary(App& app) {
    app.library.counts.internetStationCount =
        static_cast<int32_t>(app.radio.internetStations.size());
    recountLibrary(app.library, app.settings);
}

bool hasPlayableSong(const App& app) {
    return app.library.counts.playableSongCount > 0;
}

} // namespace tr

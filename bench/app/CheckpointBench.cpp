// A checkpoint of a library of 100,000 songs: what the user-interface thread spends on the
// snapshot, against the reference of writing the same four files there, as the exit save does.
// Target: the snapshot within 30 ms (a stall the panel's 250 ms frame hides), under a fifth
// of the reference.

#include "BenchSupport.hpp"
#include "app/App.hpp"
#include "app/Checkpoint.hpp"
#include "common/Log.hpp"
#include "library/Lifecycle.hpp"
#include "platform/ui/UiService.hpp"

#include <algorithm>
#include <cstdio>

using namespace tr;
using namespace tr::bench;

int main() {
    setLogSink([](bool, std::string_view) {});
    ScratchFolder folder("checkpoint");
    RecordingUi ui;
    App app(ui, folder.path());
    app.paths.dataFolder = folder.path();
    loadStats(app, folder.path() + "/none.json");
    loadSongHistory(app, folder.path() + "/none.json");
    app.library.playlists.resize(1000);
    for (int p = 0; p < 1000; ++p) {
        Playlist& playlist = app.library.playlists[size_t(p)];
        playlist.albumName = "Album number " + std::to_string(p) + " (Deluxe Remastered Edition)";
        for (int s = 0; s < 100; ++s)
            playlist.songs.push_back(
                Song{"/home/listener/Music/Collected Works/" + playlist.albumName + "/CD " +
                         std::to_string(s % 3) + "/" + std::to_string(s) +
                         " - A Song Title of Usual Length " + std::to_string(p) + ".mp3",
                     s % 10 == 0, s, s % 10 == 0 ? 2 : 0, MusicType(s % 3)});
        playlist.songTotal = 100;
    }
    recountLibrary(app);
    app.library.playCountsOwnFile = app.library.favoritesOwnFile = true;
    app.stations.songHistory.assign(10000, HistoryEntry{1, 5, 7});

    double snapshot = 1e9, worker = 1e9, reference = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        startCheckpoint(app);
        snapshot = std::min(snapshot, millisecondsSince(start));
        app.workers.joinAll();
        worker = std::min(worker, millisecondsSince(start) - snapshot);

        start = Clock::now();
        const std::string data = folder.path() + "/";
        saveStats(app, data + "Music_Player_Stats.json");
        saveSongHistory(app, data + "Song History.json");
        savePlayCounts(app, data + "MusicLibraryPlayCount.json");
        rebuildFavoritesList(app);
        saveFavoritesFile(app, data + "favorite.json");
        reference = std::min(reference, millisecondsSince(start));
    }
    std::printf("checkpoint of 100,000 songs: snapshot on the user-interface thread %.1f ms, "
                "writing on the worker %.1f ms\n",
                snapshot, worker);
    std::printf("reference, the four files written on the user-interface thread: %.1f ms; "
                "snapshot / reference = %.2f\n",
                reference, snapshot / reference);
    return 0;
}

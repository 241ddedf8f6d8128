#include "app/Checkpoint.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "library/FavoritesFile.hpp"
#include "library/History.hpp"
#include "library/PlayCounts.hpp"
#include "library/Stats.hpp"

#include <functional>
#include <optional>

namespace tr {
namespace {

// A consistent copy of the four records, taken on the user-interface thread. A record is left
// out when the exit save would not write its file now.
struct Snapshot {
    uint64_t number = 0;
    std::string dataFolder;
    std::optional<PlayerStats> stats;
    std::optional<std::vector<HistoryEntry>> history;
    std::optional<Library> library; // the play counts, keyed by file name
    PlayCountTable keptPlayCounts;  // with those of songs in folders that are missing
    std::optional<FavoritesList> favorites;
};

Snapshot takeSnapshot(App& app, uint64_t number) {
    Snapshot s;
    s.number = number;
    s.dataFolder = app.paths.dataFolder;
    // Each record only when the exit save would write its file: the run read it (or found
    // none), so a checkpoint never replaces a file the run did not read.
    if (app.stations.stats.loaded) {
        s.stats = app.stations.stats.record;
        s.stats->totalRunTimeSeconds += sessionSeconds(app);
    }
    if (app.stations.songHistoryOwnsFile)
        s.history = app.stations.songHistory;
    if (app.library.playCountsOwnFile) {
        s.library = app.library.playlists;
        if (const PlayCountTable* kept = playCountsToKeep(app.library))
            s.keptPlayCounts = *kept;
    }
    if (app.library.favoritesOwnFile)
        s.favorites = favoritesToStore(app.library);
    return s;
}

// Writes one file of checkpoint `number` unless the exit has begun or a newer checkpoint has
// begun writing. The text is made before the lock is taken.
void writeOne(CheckpointState& state, uint64_t number, const std::string& path,
              const std::function<std::string()>& text) {
    const std::string content = text();
    std::lock_guard lock(state.writeMutex);
    if (state.closed || number < state.newestWritten)
        return;
    state.newestWritten = number;
    std::string error;
    if (!writeFileAtomic(path, content, &error))
        logErr("Checkpoint: " + error);
}

void writeSnapshot(CheckpointState& state, const Snapshot& s) {
    auto path = [&](const char* name) { return joinPath(s.dataFolder, name); };
    if (s.stats)
        writeOne(state, s.number, path("Music_Player_Stats.json"),
                 [&] { return dumpJson(statsToJson(*s.stats)); });
    if (s.history)
        writeOne(state, s.number, path("Song History.json"),
                 [&] { return dumpJson(historyToJson(*s.history)); });
    if (s.library)
        writeOne(state, s.number, path("MusicLibraryPlayCount.json"),
                 [&] { return formatPlayCounts(*s.library, &s.keptPlayCounts); });
    if (s.favorites)
        writeOne(state, s.number, path("favorite.json"),
                 [&] { return formatFavorites(*s.favorites); });
}

} // namespace

void checkpointTick(App& app) {
    if (app.stateSaved || app.paths.dataFolder.empty())
        return;
    CheckpointState& c = app.checkpoints;
    const int64_t now = app.stations.stats.clock();
    if (!c.timing) { // the first tick of the run: the period counts from the start
        c.timing = true;
        c.lastTicks = app.stations.stats.runStart;
        c.favoriteEditsWritten = app.library.favoriteEdits;
    }
    const bool favoritesChanged = app.library.favoriteEdits != c.favoriteEditsWritten;
    if (favoritesChanged || now - c.lastTicks >= kCheckpointPeriodSeconds * kTicksPerSecond)
        startCheckpoint(app);
}

void startCheckpoint(App& app) {
    CheckpointState& c = app.checkpoints;
    c.timing = true;
    c.lastTicks = app.stations.stats.clock();
    c.favoriteEditsWritten = app.library.favoriteEdits;
    auto snapshot = std::make_shared<Snapshot>(takeSnapshot(app, ++c.started));
    app.workers.start([&state = c, snapshot] { writeSnapshot(state, *snapshot); });
}

void closeCheckpoints(App& app) {
    std::lock_guard lock(app.checkpoints.writeMutex);
    app.checkpoints.closed = true;
}

} // namespace tr

#include "library/Lifecycle.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "library/History.hpp"
#include "library/Search.hpp"
#include "library/Stats.hpp"

namespace tr {

bool loadStats(App& app, const std::string& path) {
    StatsState& stats = app.stations.stats;
    JsonRead file = readJsonFile(path);
    bool opened = file.status != ReadStatus::CannotOpen;
    if (file.ok()) {
        std::string error;
        PlayerStats loaded;
        if (statsFromJson(file.value, loaded, error))
            stats.record = loaded;
        else
            reportUnreadableFile("Statistics file", path, error);
    } else if (file.status != ReadStatus::CannotOpen) {
        reportUnreadableFile("Statistics file", path, file.error);
    }
    stats.record.launchCount += 1;
    stats.runStart = stats.songStart = stats.clock();
    stats.firstSong = true;
    stats.loaded = true;
    return opened;
}

void saveStats(App& app, const std::string& path) {
    StatsState& stats = app.stations.stats;
    // An exit during start-up before the statistics were read must not replace the stored
    // totals with this run's zeros.
    if (!stats.loaded)
        return;
    stats.record.totalRunTimeSeconds += sessionSeconds(app);
    // A file that cannot be written is skipped silently.
    saveJsonFile(path, statsToJson(stats.record));
}

bool loadSongHistory(App& app, const std::string& path) {
    std::vector<HistoryEntry>& history = app.stations.songHistory;
    JsonRead file = readJsonFile(path);
    bool opened = true;
    if (file.status == ReadStatus::CannotOpen) {
        logErr("Failed to open " + path + " for reading.");
        opened = false;
    } else if (!file.ok()) {
        reportUnreadableFile("Song history file", path, file.error);
        history.clear();
    } else {
        std::string error;
        std::size_t skipped = 0;
        if (!historyFromJson(file.value, history, error, skipped)) {
            reportUnreadableFile("Song history file", path, error);
            history.clear();
        } else if (skipped > 0) {
            reportSkippedEntries("Song history file", path, skipped, error);
        }
    }
    app.stations.player.historyCount = int32_t(history.size());
    app.stations.player.historyPosition = int32_t(history.size()) - 1;
    app.stations.songHistoryOwnsFile = true;
    return opened;
}

void saveSongHistory(App& app, const std::string& path) {
    // Start-up loads the history only when local music is on and a song is playable; a run
    // that never loaded it must not replace the stored one with this run's few entries.
    if (!app.stations.songHistoryOwnsFile) {
        logOut("The song history was not loaded in this run; " + path + " is left as it is.");
        return;
    }
    if (!saveJsonFile(path, historyToJson(app.stations.songHistory)))
        logErr("Failed to open " + path + " for writing.");
}

void rebuildStationSearchNames(App& app) {
    rebuildSearchIndex(app);
}

} // namespace tr

#include "library/Stats.hpp"

#include "app/App.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace tr {
namespace {

bool readCount(const Json& object, const char* key, uint64_t& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) {
        error = std::string("\"") + key + "\" is missing";
        return false;
    }
    if (it->is_number_unsigned()) {
        out = it->get<uint64_t>();
        return true;
    }
    if (it->is_number_integer() && it->get<int64_t>() >= 0) {
        out = static_cast<uint64_t>(it->get<int64_t>());
        return true;
    }
    if (it->is_number_float()) {
        double v = std::trunc(it->get<double>());
        // 2^64 itself does not fit.
        if (v >= 0 && v < 18446744073709551616.0) {
            out = static_cast<uint64_t>(v);
            return true;
        }
    }
    error = std::string("\"") + key + "\" is not a count";
    return false;
}

bool readKind(const Json& object, const char* key, KindStats& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) {
        error = std::string("\"") + key + "\" is missing or not an object";
        return false;
    }
    return readCount(*it, "count", out.count, error) &&
           readCount(*it, "totalPlayTimeSeconds", out.totalPlayTimeSeconds, error);
}

Json kindToJson(const KindStats& k) {
    return Json{{"count", k.count}, {"totalPlayTimeSeconds", k.totalPlayTimeSeconds}};
}

KindStats* kindStatsFor(PlayerStats& stats, int32_t kind) {
    switch (kind) {
    case 0:
        return &stats.midi;
    case 1:
        return &stats.mp3;
    case 2:
        return &stats.tracker;
    case 3:
        return &stats.internetRadio;
    default:
        return nullptr;
    }
}

} // namespace

bool statsFromJson(const Json& value, PlayerStats& out, std::string& error) {
    if (!value.is_object()) {
        error = "the root is not an object";
        return false;
    }
    PlayerStats s;
    if (!readCount(value, "launchCount", s.launchCount, error) ||
        !readCount(value, "totalRunTimeSeconds", s.totalRunTimeSeconds, error) ||
        !readCount(value, "totalSongsPlayed", s.totalSongsPlayed, error) ||
        !readKind(value, "midi", s.midi, error) || !readKind(value, "mp3", s.mp3, error) ||
        !readKind(value, "tracker", s.tracker, error) ||
        !readKind(value, "internetRadio", s.internetRadio, error))
        return false;
    out = s;
    return true;
}

Json statsToJson(const PlayerStats& s) {
    return Json{{"internetRadio", kindToJson(s.internetRadio)},
                {"launchCount", s.launchCount},
                {"midi", kindToJson(s.midi)},
                {"mp3", kindToJson(s.mp3)},
                {"totalRunTimeSeconds", s.totalRunTimeSeconds},
                {"totalSongsPlayed", s.totalSongsPlayed},
                {"tracker", kindToJson(s.tracker)}};
}

void recordSongStart(App& app, int32_t kind, int32_t songIndex, int32_t playlistIndex) {
    StatsState& stats = app.stations.stats;
    PlayerState& player = app.stations.player;
    std::vector<HistoryEntry>& history = app.stations.songHistory;
    const int64_t now = stats.clock();

    // A position left outside the list (a cleared or replaced history) names its last entry.
    if (!history.empty() &&
        (player.historyPosition < 0 || size_t(player.historyPosition) >= history.size()))
        player.historyPosition = int32_t(history.size() - 1);

    if (stats.firstSong) {
        stats.firstSong = false;
    } else if (!history.empty()) {
        const int64_t elapsed = now - stats.songStart;
        if (elapsed > 99'999'999) {
            const auto seconds = static_cast<uint64_t>(elapsed / kTicksPerSecond);
            HistoryEntry playing = history[size_t(player.historyPosition)];
            if (KindStats* k = kindStatsFor(stats.record, playing.songType)) {
                k->count += 1;
                k->totalPlayTimeSeconds += seconds;
            }
            history.push_back(playing);
            player.historyPosition = int32_t(history.size() - 1);
            player.historyCount = int32_t(history.size());
            stats.record.totalSongsPlayed += 1;
        }
    }

    const HistoryEntry entry{kind, songIndex, playlistIndex};
    if (history.empty()) {
        history.push_back(entry);
        player.historyCount = 1;
        player.historyPosition = 0;
    } else {
        history[size_t(player.historyPosition)] = entry;
    }
    stats.songStart = now;
}

void discardSongStart(App& app) {
    app.stations.stats.firstSong = true; // the next start replaces the entry uncounted
}

uint64_t sessionSeconds(const App& app) {
    const StatsState& stats = app.stations.stats;
    int64_t elapsed = stats.clock() - stats.runStart;
    return elapsed > 0 ? static_cast<uint64_t>(elapsed / kTicksPerSecond) : 0;
}

std::string formatThousands(int64_t value) {
    // Through the unsigned magnitude, so the most negative value has one too.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : uint64_t(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (value < 0)
        out += '-';
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string formatDuration(int32_t seconds) {
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int secs = seconds % 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, secs);
    else
        std::snprintf(text, sizeof text, "%d:%02d", minutes, secs);
    return text;
}

} // namespace tr

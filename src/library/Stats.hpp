#pragma once
// Lifetime statistics (Music_Player_Stats.json) and the rule that records a song start.

#include "common/Clock.hpp"
#include "common/JsonFile.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace tr {

struct App;

struct KindStats {
    uint64_t count = 0;                // songs of this kind counted as played
    uint64_t totalPlayTimeSeconds = 0; // their listening time
    bool operator==(const KindStats&) const = default;
};

struct PlayerStats {
    uint64_t launchCount = 0;
    uint64_t totalRunTimeSeconds = 0; // all past runs
    uint64_t totalSongsPlayed = 0;
    KindStats midi;          // kind 0
    KindStats mp3;           // kind 1
    KindStats tracker;       // kind 2
    KindStats internetRadio; // kind 3
    bool operator==(const PlayerStats&) const = default;
};

// Main thread only.
struct StatsState {
    PlayerStats record;
    int64_t runStart = 0;  // clock reading at start-up
    int64_t songStart = 0; // clock reading when the current item started
    bool firstSong = true; // the first item after start-up is never counted
    bool loaded = false;   // loadStats has run: the record holds the stored totals
    std::function<int64_t()> clock = monotonicTicks; // tests substitute a hand-driven clock
};

// Every key is required; numbers may be any JSON number (fractions truncated), booleans,
// negative and out-of-range values are refused. False with `error` set, `out` untouched.
bool statsFromJson(const Json& value, PlayerStats& out, std::string& error);
Json statsToJson(const PlayerStats& stats);

// Called each time the selection picks the next item to play. The item that was playing is
// counted (per kind, in the total, and kept in the history) when it played 10 seconds or more;
// otherwise its history entry is reused for the new item. The first item after start-up and
// the item playing when the history was cleared are never counted.
void recordSongStart(App& app, int32_t kind, int32_t songIndex, int32_t playlistIndex);

// The item last recorded by recordSongStart never played (it did not open): the next call
// neither counts it nor keeps it in the history.
void discardSongStart(App& app);

// Whole seconds since start-up.
uint64_t sessionSeconds(const App& app);

// 1200000 gives "1,200,000"; -1234 gives "-1,234".
std::string formatThousands(int64_t value);
// 59 gives "0:59", 3600 gives "1:00:00".
std::string formatDuration(int32_t seconds);

} // namespace tr

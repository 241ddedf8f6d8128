#pragma once
// The song history: every item played, oldest first (Song History.json). The sequencer walks it
// back and forth, the selection consults it against repeats. Its length and current position
// are `historyCount` and `historyPosition` of the player state.

#include "common/JsonFile.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tr {

struct App;

// What an item of the song history (and the player's current and previous item) is: a
// MusicType of a local song, or an internet station. The numbers are the stored ones.
enum class ItemKind : int32_t { Midi = 0, Mp3 = 1, Tracker = 2, InternetStation = 3 };

struct HistoryEntry {
    int32_t songType = 0;   // an ItemKind as stored: 0 to 2 a MusicType, 3 an internet station
    int32_t songIndex = 0;  // song in its playlist; for a station, the station's index
    int32_t plistIndex = 0; // playlist; for a station, the station's index again
    bool operator==(const HistoryEntry&) const = default;
};

// Only the newest entries up to this many are written.
inline constexpr std::size_t kSavedHistoryLimit = 10000;

// {"songs": [...]} with the newest kSavedHistoryLimit entries; null for an empty history.
Json historyToJson(const std::vector<HistoryEntry>& history);
// Takes null (or "songs": null) as empty. Every entry needs all three keys, as numbers; one that
// lacks a key or holds a value of the wrong type is skipped and counted in `skipped`, the first
// reason kept in `error`. False, with `error` set, when the root or "songs" has the wrong shape.
bool historyFromJson(const Json& value, std::vector<HistoryEntry>& out, std::string& error,
                     std::size_t& skipped);

// Empties the history; `historyCount` and `historyPosition` become 0. The empty history then
// replaces the stored one at the next save.
void clearSongHistory(App& app);

} // namespace tr

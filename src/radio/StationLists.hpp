#pragma once
// The two station lists: the user's internet stations (InternetStations.json) and the recently
// played directory results (RecentStations.json). The load and save steps of the start-up and
// shutdown orders are in radio/Lifecycle.hpp. Main thread only.

#include "common/JsonFile.hpp"
#include "radio/RadioTypes.hpp"

#include <optional>
#include <string>

namespace tr {

struct App;

inline constexpr std::size_t kMaxRecentStations = 100;

// Puts `station` at the front of the recent list, removing any entry with the same url and
// keeping at most 100 entries. Called when a directory result is played.
void addRecentStation(App& app, const DirectoryStation& station);

// The RecentStations.json form of one station, and its reader (every key optional; texts must
// be strings, "tags" an array of strings, the numbers any number or boolean). Nothing when a
// value has the wrong type.
Json recentStationToJson(const DirectoryStation& station);
std::optional<DirectoryStation> recentStationFromJson(const Json& object);

// Sets the library count `internetStationCount` to the internet station list's length.
void updateInternetStationCount(App& app);

// The data folder's InternetStations.json.
std::string internetStationsFile(const App& app);

} // namespace tr

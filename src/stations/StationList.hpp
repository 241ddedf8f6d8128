#pragma once
// The station list (Custom_Stations.json), the built-in stations, tuning to an entry and the
// next/previous station walk through music folders, station list and internet stations.
// Main thread only.

#include "common/JsonFile.hpp"
#include "stations/CustomStation.hpp"

#include <string>
#include <vector>

namespace tr {

struct App;

// The list used when Custom_Stations.json does not exist: five stations.
std::vector<CustomStation> builtInStations();

// The three display names whose count the list pages of the panel use.
inline constexpr const char* kStationDisplayNames[3] = {
    "Tarrowmere Radio", "Tarrowmere: Top 40: All Hits, All the Time",
    "Tarrowmere: Undiscovered Tracks"};

// The file's form: an array of {"name", "radioData": {...}}; an empty list is null.
Json customStationsToJson(const std::vector<CustomStation>& stations);
// Every key is required and typed as written; a station that lacks one or holds a value of the
// wrong type is skipped and counted in `skipped` (the first reason in `error`). False with
// `error` set, `out` untouched, when the root is neither an array nor null.
bool customStationsFromJson(const Json& value, std::vector<CustomStation>& out, std::string& error,
                            std::size_t& skipped);

// (loadCustomStations, saveCustomStations, useBuiltInStations and tuneFirstStation are the
// start-up and shutdown steps of stations/Lifecycle.hpp.)

// Copies list entry `index` into the current station. Nothing for an index outside the list.
void applyStation(App& app, int index);
// Overwrites the entry of the same name (keeping its own internet stations) or appends.
void addOrUpdateStation(App& app, const CustomStation& station);
// Refused (false) when the list holds one entry or fewer, or the index is outside it. Both
// this and moveStation keep `stationListIndex` on the station it names.
bool deleteStation(App& app, int index);
inline constexpr const char* kLastStationMessage = "Cannot delete the last custom radio station.";
// Swaps entry `index` with its upper (direction < 0) or lower neighbour. False at either end.
bool moveStation(App& app, int index, int direction);

// The station walk: the next or previous music folder, list station or internet station (the
// song change after it is nextStation and previousStation, audio/Sequencer.hpp).
void walkToNextStation(App& app);
void walkToPreviousStation(App& app);

} // namespace tr

#pragma once
// The JSON form of one internet station, as InternetStations.json stores it and as
// Custom_Stations.json embeds it.

#include "common/JsonFile.hpp"
#include "radio/RadioTypes.hpp"

#include <string>

namespace tr {

// Which file's reading rules apply.
enum class StationJsonRules {
    // InternetStations.json: every key optional; an object with neither "country" nor "tags" is
    // the short form, whose other directory fields keep their defaults.
    InternetStationsFile,
    // Inside Custom_Stations.json: "name" and "url" required, the rest optional.
    CustomStationsFile,
};

// The object with all eleven keys.
Json internetStationToJson(const InternetStation& station);

// Reads one station object. False, with `error` set and `out` untouched, when the value is not
// an object, a required key is missing, or a key holds a value of the wrong type (texts must be
// strings, "tags" an array of strings, "isValid"/"isIncluded" booleans; the integer fields take
// any number or boolean that fits 32 bits, a fraction being truncated).
bool internetStationFromJson(const Json& object, StationJsonRules rules, InternetStation& out,
                             std::string& error);

} // namespace tr

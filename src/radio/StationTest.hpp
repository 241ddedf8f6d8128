#pragma once
// Opening station addresses to see whether they work, and repairing a station whose address
// died by looking it up in the radio directory. Blocking; each stream open is bounded by
// RadioState::requestTimeout.

#include "radio/StreamTags.hpp"

#include <optional>
#include <string>

namespace tr {

struct App;

// Opens `url` as a station stream (no playlist resolution) and waits until audio arrives or it
// fails; the stream's tags when it opened. The stream is closed again before returning.
std::optional<StreamTags> probeStationStream(App& app, const std::string& url);

struct StationUrlTest {
    bool works = false;
    std::string url; // the stream address that worked; "" when it did not
};

// Resolves a playlist address to its first stream address, then opens it.
StationUrlTest testStationUrl(App& app, const std::string& url);

// Searches the directory for `name` (words expanded) and takes the first result, highest votes
// first, whose address works. That address goes into `newUrl` and into the first station named
// exactly `name`: of the first station-list entry holding one when the pick came from the
// current custom station's own stations (also of the tuned copy of that station;
// Custom_Stations.json is saved), otherwise of the internet station list (InternetStations.json
// is saved). True when a station was updated; `newUrl` is
// set whenever a working address was found. Writes its progress lines to standard output.
bool findUpdatedStationUrl(App& app, const std::string& name, std::string& newUrl);

// The two halves of findUpdatedStationUrl. The search and the probes, changing no list (any
// thread): the working address, or "" when none is found.
std::string findWorkingStationUrl(App& app, const std::string& name);
// The repair of a station that failed to open while playing: findWorkingStationUrl, bounded so
// that a run without a working directory does not search without end. A station whose repair
// found nothing is not repaired again for 5 minutes (doubling with each further failure, up to
// an hour); after kFailedRepairsPerRun such repairs the run makes no more; without a reachable
// directory mirror nothing is asked. Each bound is said in one line, once. Any thread.
std::string repairStationUrl(App& app, const std::string& name);
inline constexpr int kFailedRepairsPerRun = 20;

// Writes `url` into the first station named `name` (of the custom stations when `customPick`)
// and saves that list. User-interface thread.
bool mendStationUrl(App& app, const std::string& name, const std::string& url, bool customPick);

} // namespace tr

#include "radio/StationTest.hpp"

#include "app/App.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "platform/net/NetStream.hpp"
#include "radio/Directory.hpp"
#include "radio/Lifecycle.hpp"
#include "radio/Playlist.hpp"
#include "radio/StationLists.hpp"
#include "stations/Lifecycle.hpp"

namespace tr {

std::optional<StreamTags> probeStationStream(App& app, const std::string& url) {
    const auto deadline = std::chrono::steady_clock::now() + app.radio.requestTimeout;
    net::NetStreamOptions options;
    options.startTimeout = app.radio.requestTimeout;
    options.bufferBytes = 64 * 1024; // never played: enough for the headers and a first block
    options.cancel = &app.workers.stopRequested();
    net::NetStream stream(url, options);
    if (!stream.waitStarted())
        return std::nullopt;
    stream.waitFirstMetadata(deadline);
    StreamTags tags;
    tags.icyHeaders = stream.icyHeaders();
    tags.httpHeaders = stream.httpHeaders();
    tags.metadata = stream.metadata();
    return tags;
}

StationUrlTest testStationUrl(App& app, const std::string& url) {
    const std::string address = resolveStreamAddress(app, url);
    if (!probeStationStream(app, address))
        return {};
    return {true, address};
}

std::string findWorkingStationUrl(App& app, const std::string& name) {
    // A search of its own: the results the user browses and the station they tuned stay.
    const std::vector<DirectoryStation> results = searchDirectory(app, name, true);
    if (results.empty()) {
        logOut("No stations found for '" + name + "'");
        return {};
    }
    std::string found;
    for (const DirectoryStation& result : results) {
        if (result.url.empty())
            continue;
        StationUrlTest test = testStationUrl(app, result.url);
        if (test.works) {
            found = std::move(test.url);
            break;
        }
    }
    if (found.empty()) {
        logOut("No valid URL found for station '" + name + "'");
        return {};
    }
    logOut("Found valid URL for station '" + name + "': " + found);
    return found;
}

namespace {

// The first wait of a station whose repair found nothing; it doubles with each further one.
constexpr std::chrono::minutes kFirstRepairWait{5};
constexpr std::chrono::minutes kLongestRepairWait{60};

} // namespace

std::string repairStationUrl(App& app, const std::string& name) {
    RadioState& radio = app.radio;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(radio.repairLock);
        if (radio.failedRepairs >= kFailedRepairsPerRun) {
            if (!radio.repairLimitReported)
                logOut(std::to_string(kFailedRepairsPerRun) +
                       " station address repairs found nothing: no more repairs this run.");
            radio.repairLimitReported = true;
            return {};
        }
        auto it = radio.repairBackoff.find(name);
        if (it != radio.repairBackoff.end() && now < it->second.notBefore)
            return {}; // its last repair found nothing a short while ago
    }
    if (pickDirectoryServer(app).empty()) {
        std::lock_guard lock(radio.repairLock);
        if (!radio.repairUnreachableReported)
            logOut("No radio directory mirror is reachable: station addresses are not repaired.");
        radio.repairUnreachableReported = true;
        return {};
    }
    std::string found = findWorkingStationUrl(app, name);
    std::lock_guard lock(radio.repairLock);
    if (!found.empty()) {
        radio.repairBackoff.erase(name);
        return found;
    }
    RadioState::RepairBackoff& backoff = radio.repairBackoff[name];
    const auto wait = std::min<std::chrono::minutes>(
        kFirstRepairWait * (1 << std::min(backoff.failures, 4)), kLongestRepairWait);
    backoff.failures += 1;
    backoff.notBefore = now + wait;
    radio.failedRepairs += 1;
    return {};
}

bool mendStationUrl(App& app, const std::string& name, const std::string& found, bool customPick) {
    auto updateFirstNamed = [&](std::vector<InternetStation>& stations) {
        for (InternetStation& station : stations) {
            if (station.name == name) {
                station.url = found;
                return true;
            }
        }
        return false;
    };
    if (customPick) {
        // The tuned station is a copy of its list entry: mend it too, or its next draw would
        // open the dead address again.
        updateFirstNamed(app.stations.currentStation.internetRadioStations);
        for (CustomStation& entry : app.stations.stationList) {
            if (updateFirstNamed(entry.internetRadioStations)) {
                saveCustomStations(app, joinPath(app.paths.dataFolder, "Custom_Stations.json"));
                return true;
            }
        }
        return false;
    }
    if (!updateFirstNamed(app.radio.internetStations))
        return false;
    saveInternetStations(app, internetStationsFile(app));
    return true;
}

bool findUpdatedStationUrl(App& app, const std::string& name, std::string& newUrl) {
    std::string found = findWorkingStationUrl(app, name);
    if (found.empty())
        return false;
    newUrl = found;
    return mendStationUrl(app, name, found, app.stations.player.customInternetPick);
}

} // namespace tr

#include "radio/StationLists.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "common/Text.hpp"
#include "radio/JsonFields.hpp"
#include "radio/Lifecycle.hpp"
#include "radio/StationJson.hpp"

#include <algorithm>

namespace tr {
namespace {

// The stations of an InternetStations.json root: an array, an object (its values in key
// order) or null. False with `error` set on any other root or an unreadable station.
bool internetStationsFromJson(const Json& root, std::vector<InternetStation>& out,
                              std::string& error) {
    if (root.is_null()) {
        out.clear();
        return true;
    }
    if (!root.is_array() && !root.is_object()) {
        error = "the root is neither an array nor an object";
        return false;
    }
    std::vector<InternetStation> stations;
    for (const Json& element : root) { // an object yields its values in key order
        InternetStation station;
        if (!internetStationFromJson(element, StationJsonRules::InternetStationsFile, station,
                                     error))
            return false;
        stations.push_back(std::move(station));
    }
    out = std::move(stations);
    return true;
}

} // namespace

std::string internetStationsFile(const App& app) {
    return joinPath(app.paths.dataFolder, "InternetStations.json");
}

void updateInternetStationCount(App& app) {
    app.library.counts.internetStationCount =
        static_cast<int32_t>(app.radio.internetStations.size());
}

bool loadInternetStations(App& app, const std::string& path) {
    const JsonRead read = readJsonFile(path);
    if (read.status == ReadStatus::CannotOpen) {
        logErr("Unable to open file for reading: " + path);
        return false;
    }
    std::string error = read.error;
    std::vector<InternetStation> stations;
    if (!read.ok() || !internetStationsFromJson(read.value, stations, error)) {
        reportUnreadableFile("Internet stations file", path, error);
        return false;
    }
    app.radio.internetStations = std::move(stations);
    updateInternetStationCount(app);
    return true;
}

void saveInternetStations(App& app, const std::string& path) {
    Json root; // null for an empty list
    for (const InternetStation& station : app.radio.internetStations)
        root.push_back(internetStationToJson(station));
    if (!saveJsonFile(path, root))
        logErr("Unable to open file for writing: " + path);
}

Json recentStationToJson(const DirectoryStation& s) {
    return Json{{"clickCount", s.clickCount},
                {"country", s.country},
                {"name", s.name},
                {"state", s.state},
                {"tags", s.tags},
                {"url", s.url},
                {"votes", s.votes}};
}

std::optional<DirectoryStation> recentStationFromJson(const Json& object) {
    if (!object.is_object())
        return std::nullopt;
    DirectoryStation s;
    if (!radio::readDirectoryFields(object, s, "clickCount", true))
        return std::nullopt;
    if (auto it = object.find("tags"); it != object.end()) {
        if (!it->is_array())
            return std::nullopt;
        for (const Json& tag : *it) {
            if (!tag.is_string())
                return std::nullopt;
            s.tags.push_back(fromStoredText(tag.get_ref<const std::string&>()));
        }
    }
    return s;
}

bool loadRecentStations(App& app, const std::string& path) {
    updateInternetStationCount(app); // this start-up step also settles the count
    const JsonRead read = readJsonFile(path);
    if (read.status == ReadStatus::CannotOpen) {
        logErr("Failed to open file for reading.");
        return false;
    }
    if (!read.ok() || !(read.value.is_array() || read.value.is_null())) {
        reportUnreadableFile("Recent stations file", path,
                             read.ok() ? std::string("the root is not an array") : read.error);
        return false;
    }
    std::vector<DirectoryStation> stations;
    for (const Json& element : read.value) {
        std::optional<DirectoryStation> station = recentStationFromJson(element);
        if (!station) {
            logErr("Cannot read the recent stations of " + path +
                   ": a station holds a value of the wrong type");
            return false;
        }
        stations.push_back(std::move(*station));
    }
    app.radio.recentStations = std::move(stations);
    return true;
}

void saveRecentStations(App& app, const std::string& path) {
    Json root = Json::array(); // [] for an empty list
    for (const DirectoryStation& station : app.radio.recentStations)
        root.push_back(recentStationToJson(station));
    if (!saveJsonFile(path, root))
        logErr("Failed to open file for writing.");
}

void addRecentStation(App& app, const DirectoryStation& station) {
    DirectoryStation added = station; // may be an entry of the list itself
    std::vector<DirectoryStation>& recent = app.radio.recentStations;
    std::erase_if(recent, [&](const DirectoryStation& s) { return s.url == added.url; });
    recent.insert(recent.begin(), std::move(added));
    if (recent.size() > kMaxRecentStations)
        recent.resize(kMaxRecentStations);
}

} // namespace tr

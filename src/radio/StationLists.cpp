#include "radio/StationLists.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "common/Text.hpp"
#include "radio/JsonFields.hpp"
#include "radio/Lifecycle.hpp"
#include "stations/StationJson.hpp"

#include <algorithm>

namespace tr {
namespace {

// The stations of an InternetStations.json root: an array, an object (its values in key
// order) or null. A station holding a value of the wrong type is left out and counted in
// `skipped` (the first reason in `skipReason`). False with `error` set on any other root.
bool internetStationsFromJson(const Json& root, std::vector<InternetStation>& out,
                              std::size_t& skipped, std::string& skipReason, std::string& error) {
    out.clear();
    if (root.is_null())
        return true;
    if (!root.is_array() && !root.is_object()) {
        error = "the root is neither an array nor an object";
        return false;
    }
    for (const Json& element : root) { // an object yields its values in key order
        InternetStation station;
        std::string why;
        if (internetStationFromJson(element, StationJsonRules::InternetStationsFile, station,
                                    why)) {
            out.push_back(std::move(station));
        } else if (skipped++ == 0) {
            skipReason = why;
        }
    }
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
    std::size_t skipped = 0;
    std::string skipReason;
    if (!read.ok() || !internetStationsFromJson(read.value, stations, skipped, skipReason, error)) {
        // The user's stations are in that file: it is neither replaced by the shipped list nor
        // written over at exit unless the user changes the list.
        logErr("Internet stations file " + path + " cannot be read (" + error + ")" +
               keepCopyAndSay(path) + "; the station list starts empty and the file is left as " +
               "it is");
        return true;
    }
    if (skipped > 0)
        reportSkippedEntries("Internet stations file", path, skipped, skipReason);
    app.radio.internetStations = std::move(stations);
    app.radio.internetStationsOwnFile = true;
    updateInternetStationCount(app);
    return true;
}

void saveInternetStations(App& app, const std::string& path) {
    Json root; // null for an empty list
    for (const InternetStation& station : app.radio.internetStations)
        root.push_back(internetStationToJson(station));
    if (!saveJsonFile(path, root))
        logErr("Unable to open file for writing: " + path);
    // What the user saved is this run's to save again at exit.
    app.radio.internetStationsOwnFile = true;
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
    std::size_t skipped = 0;
    for (const Json& element : read.value) {
        std::optional<DirectoryStation> station = recentStationFromJson(element);
        if (station)
            stations.push_back(std::move(*station));
        else
            ++skipped;
    }
    if (skipped > 0)
        reportSkippedEntries("Recent stations file", path, skipped,
                             "a station holds a value of the wrong type");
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

#include "stations/StationList.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Text.hpp"
#include "stations/Lifecycle.hpp"
#include "stations/StationJson.hpp"
#include "stations/Tuning.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace tr {
namespace {

CustomStation builtIn(const char* name, int32_t favoriteOnly, int32_t midi, int32_t mp3,
                      int32_t tracker, int32_t radio, int32_t fav) {
    CustomStation s;
    s.name = name;
    s.favoriteOnly = favoriteOnly;
    s.rawMIDI = midi;
    s.rawMP3 = mp3;
    s.rawTracker = tracker;
    s.rawRadio = radio;
    s.rawFav = fav;
    s.rawLocalValue = 100;
    s.localMusicAvailable = true;
    s.rawKeyword = 0;
    s.rawInternet = 0;
    return s;
}

bool fail(std::string& error, const std::string& what) {
    error = what;
    return false;
}

const Json* member(const Json& object, const char* key, std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) {
        error = std::string("\"") + key + "\" is missing";
        return nullptr;
    }
    return &*it;
}

bool readInt(const Json& object, const char* key, int32_t& out, std::string& error) {
    const Json* v = member(object, key, error);
    if (!v)
        return false;
    if (!v->is_number())
        return fail(error, std::string("\"") + key + "\" is not a number");
    const auto n = jsonInt32(*v, NumberPolicy::RejectOutOfRange);
    if (!n)
        return fail(error, std::string("\"") + key + "\" is out of range");
    out = *n;
    return true;
}

bool readStation(const Json& element, CustomStation& s, std::string& error) {
    if (!element.is_object())
        return fail(error, "a station is not an object");
    const Json* name = member(element, "name", error);
    if (!name)
        return false;
    if (!name->is_string())
        return fail(error, "\"name\" is not a string");
    s.name = fromStoredText(name->get_ref<const std::string&>());
    const Json* data = member(element, "radioData", error);
    if (!data)
        return false;
    if (!data->is_object())
        return fail(error, "\"radioData\" is not an object");
    const std::pair<const char*, int32_t*> ints[] = {
        {"rawFav", &s.rawFav},
        {"rawMIDI", &s.rawMIDI},
        {"rawMP3", &s.rawMP3},
        {"rawTracker", &s.rawTracker},
        {"rawRadio", &s.rawRadio},
        {"favoriteOnly", &s.favoriteOnly},
        {"rawLocalValue", &s.rawLocalValue},
        {"rawKeyword", &s.rawKeyword},
        {"rawInternet", &s.rawInternet},
    };
    for (const auto& [key, field] : ints)
        if (!readInt(*data, key, *field, error))
            return false;

    const Json* available = member(*data, "localMusicAvailable", error);
    if (!available)
        return false;
    if (!available->is_boolean())
        return fail(error, "\"localMusicAvailable\" is not a boolean");
    s.localMusicAvailable = available->get<bool>();

    const Json* keywords = member(*data, "localMusicKeywords", error);
    if (!keywords)
        return false;
    if (!keywords->is_array())
        return fail(error, "\"localMusicKeywords\" is not an array");
    for (const Json& k : *keywords) {
        if (!k.is_string())
            return fail(error, "\"localMusicKeywords\" holds a value that is not a string");
        s.localMusicKeywords.push_back(fromStoredText(k.get_ref<const std::string&>()));
    }

    const Json* stations = member(*data, "internetRadioStations", error);
    if (!stations)
        return false;
    if (!stations->is_array())
        return fail(error, "\"internetRadioStations\" is not an array");
    for (const Json& object : *stations) {
        InternetStation station;
        if (!internetStationFromJson(object, StationJsonRules::CustomStationsFile, station, error))
            return false;
        s.internetRadioStations.push_back(std::move(station));
    }
    return true;
}

Json stationToJson(const CustomStation& s) {
    Json keywords = Json::array();
    for (const std::string& k : s.localMusicKeywords)
        keywords.push_back(k);
    Json stations = Json::array();
    for (const InternetStation& station : s.internetRadioStations)
        stations.push_back(internetStationToJson(station));
    Json data{{"favoriteOnly", s.favoriteOnly},
              {"internetRadioStations", std::move(stations)},
              {"localMusicAvailable", s.localMusicAvailable},
              {"localMusicKeywords", std::move(keywords)},
              {"rawFav", s.rawFav},
              {"rawInternet", s.rawInternet},
              {"rawKeyword", s.rawKeyword},
              {"rawLocalValue", s.rawLocalValue},
              {"rawMIDI", s.rawMIDI},
              {"rawMP3", s.rawMP3},
              {"rawRadio", s.rawRadio},
              {"rawTracker", s.rawTracker}};
    return Json{{"name", s.name}, {"radioData", std::move(data)}};
}

int32_t playlistCount(const App& app) {
    return int32_t(app.library.playlists.size());
}
int32_t internetCount(const App& app) {
    return int32_t(app.radio.internetStations.size());
}
int32_t stationCount(const App& app) {
    return int32_t(app.stations.stationList.size());
}

} // namespace

std::vector<CustomStation> builtInStations() {
    return {
        builtIn("Tarrowmere Radio", 0, -1, -1, -1, -1, -1),
        builtIn("Top 40: All Hits All The Time", 1, -1, -1, -1, -1, -1),
        builtIn("Undiscovered Tracks", 2, -1, -1, -1, -1, -1),
        builtIn("MIDI Madness: 8-Bit Bliss", 0, 50, 0, 0, 0, 0),
        builtIn("Tracker Tunes: Modular Melodies", 0, 0, 0, 50, 0, 0),
    };
}

Json customStationsToJson(const std::vector<CustomStation>& stations) {
    if (stations.empty())
        return nullptr;
    Json root = Json::array();
    for (const CustomStation& s : stations)
        root.push_back(stationToJson(s));
    return root;
}

bool customStationsFromJson(const Json& value, std::vector<CustomStation>& out, std::string& error,
                            std::size_t& skipped) {
    if (value.is_null()) {
        out.clear();
        return true;
    }
    if (!value.is_array())
        return fail(error, "the root is not an array");
    std::vector<CustomStation> list;
    list.reserve(value.size());
    std::size_t number = 0;
    for (const Json& element : value) {
        ++number;
        CustomStation s;
        std::string why;
        if (readStation(element, s, why))
            list.push_back(std::move(s));
        else if (skipped++ == 0)
            error = "station " + std::to_string(number) + ": " + why;
    }
    out = std::move(list);
    return true;
}

bool loadCustomStations(App& app, const std::string& path) {
    JsonRead file = readJsonFile(path);
    if (file.status == ReadStatus::CannotOpen) {
        logErr("Unable to open file for reading: " + path);
        return false;
    }
    std::vector<CustomStation> list;
    std::string error = file.error;
    std::size_t skipped = 0;
    if (!file.ok() || !customStationsFromJson(file.value, list, error, skipped)) {
        reportUnreadableFile("Custom stations file", path, error + "; using the built-in stations");
        return false;
    }
    if (skipped > 0 && list.empty()) {
        reportUnreadableFile("Custom stations file", path,
                             error + ", and no other station; using the built-in stations");
        return false;
    }
    if (skipped > 0)
        reportSkippedEntries("Custom stations file", path, skipped, error);
    if (list.empty()) {
        logErr("Custom stations file " + path + " holds no station; using the built-in stations.");
        return false;
    }
    app.stations.stationList = std::move(list);
    logOut("Custom stations loaded from " + path);
    return true;
}

void saveCustomStations(App& app, const std::string& path) {
    // The list is empty only when start-up ended before the stations were set up: writing it
    // then would replace the user's stations with nothing.
    if (app.stations.stationList.empty()) {
        logErr("No custom stations to save; " + path + " is left as it is.");
        return;
    }
    if (saveJsonFile(path, customStationsToJson(app.stations.stationList)))
        logOut("Custom stations saved to " + path);
    else
        logErr("Unable to open file for writing: " + path);
}

void useBuiltInStations(App& app) {
    app.stations.stationList = builtInStations();
}

void tuneFirstStation(App& app) {
    if (app.stations.stationList.empty())
        useBuiltInStations(app);
    tune(app, Tuning::stationListEntry(0));
}

void applyStation(App& app, int index) {
    if (index < 0 || index >= stationCount(app))
        return;
    app.stations.currentStation = app.stations.stationList[size_t(index)];
}

void addOrUpdateStation(App& app, const CustomStation& station) {
    for (CustomStation& existing : app.stations.stationList) {
        if (existing.name == station.name) {
            std::vector<InternetStation> own = std::move(existing.internetRadioStations);
            existing = station;
            existing.internetRadioStations = std::move(own);
            return;
        }
    }
    app.stations.stationList.push_back(station);
}

bool deleteStation(App& app, int index) {
    auto& list = app.stations.stationList;
    if (list.size() <= 1 || index < 0 || size_t(index) >= list.size())
        return false;
    list.erase(list.begin() + index);
    // The tuned entry stays the same station; a deleted tuned entry hands over to the one that
    // took its place (the new last one when it was last).
    int32_t& tuned = app.stations.player.stationListIndex;
    if (tuned > index || tuned >= stationCount(app))
        tuned -= 1;
    return true;
}

bool moveStation(App& app, int index, int direction) {
    auto& list = app.stations.stationList;
    if (index < 0 || size_t(index) >= list.size() || direction == 0)
        return false;
    int other = direction < 0 ? index - 1 : index + 1;
    if (other < 0 || size_t(other) >= list.size())
        return false;
    std::swap(list[size_t(index)], list[size_t(other)]);
    int32_t& tuned = app.stations.player.stationListIndex;
    if (tuned == index)
        tuned = other;
    else if (tuned == other)
        tuned = index;
    return true;
}

// Inside one kind of station the walk moves the index alone; past the last (or first) one it
// tunes to the next kind.
void walkToNextStation(App& app) {
    PlayerState& p = app.stations.player;
    switch (p.stationMode) {
    case kModeMusicFolder:
        p.currentPlaylistIndex += 1;
        p.currentSongIndex = -1;
        if (p.currentPlaylistIndex >= playlistCount(app))
            tune(app, Tuning::stationListEntry(0));
        break;
    case kModeStationList:
        p.stationListIndex += 1;
        if (p.stationListIndex >= stationCount(app))
            tune(app, Tuning::internetStation(0));
        else
            applyStation(app, p.stationListIndex);
        break;
    case kModeInternet:
        p.internetStationIndex += 1;
        if (p.internetStationIndex >= internetCount(app))
            tune(app, Tuning::musicFolder(0, -1));
        break;
    default: // the favourites modes walk nowhere
        break;
    }
}

void walkToPreviousStation(App& app) {
    PlayerState& p = app.stations.player;
    switch (p.stationMode) {
    case kModeMusicFolder:
        p.currentPlaylistIndex -= 1;
        p.currentSongIndex = -1;
        if (p.currentPlaylistIndex < 0)
            tune(app, Tuning::internetStation(internetCount(app) - 1));
        break;
    case kModeStationList:
        p.stationListIndex -= 1;
        if (p.stationListIndex < 0)
            tune(app, Tuning::musicFolder(playlistCount(app) - 1, -1));
        else
            applyStation(app, p.stationListIndex);
        break;
    case kModeInternet:
        p.internetStationIndex -= 1;
        if (p.internetStationIndex < 0)
            tune(app, Tuning::stationListEntry(stationCount(app) - 1));
        break;
    default:
        break;
    }
}

} // namespace tr

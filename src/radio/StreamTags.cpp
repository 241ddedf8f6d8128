#include "radio/StreamTags.hpp"

#include "app/App.hpp"

#include <map>

namespace tr {
namespace {

void cutTo(std::string& text, std::size_t size) {
    if (text.size() > size - 1)
        text.resize(size - 1); // the buffers keep a terminator's byte
}

std::string joinTags(const std::vector<std::string>& tags) {
    std::string joined;
    for (const std::string& tag : tags) {
        if (!joined.empty() || &tag != &tags.front())
            joined += " > ";
        joined += tag;
    }
    return joined;
}

std::string stationTagsText(const App& app) {
    const PlayerState& player = app.stations.player;
    if (player.searchResultsMode && !app.radio.recentStations.empty())
        return joinTags(app.radio.recentStations.front().tags);
    const int index = player.internetStationIndex;
    const auto& stations = app.radio.internetStations;
    if (index >= 0 && static_cast<std::size_t>(index) < stations.size())
        return joinTags(stations[index].tags);
    return {};
}

} // namespace

StreamTexts streamTextsFrom(const App& app, const StreamTags& tags, bool skipStationTags) {
    std::map<std::string, std::string> pairs;
    const auto& headers = tags.icyHeaders.empty() ? tags.httpHeaders : tags.icyHeaders;
    for (const std::string& line : headers) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos)
            pairs[line.substr(0, colon)] = line.substr(colon + 1);
    }
    if (!tags.metadata.empty()) {
        const std::size_t eq = tags.metadata.find('=');
        if (eq == std::string::npos)
            pairs[tags.metadata] = "";
        else
            pairs[tags.metadata.substr(0, eq)] = tags.metadata.substr(eq + 1);
    }

    const std::string stationTags = skipStationTags ? std::string() : stationTagsText(app);
    StreamTexts texts;
    for (const auto& [key, value] : pairs) {
        if (key == "icy-name")
            texts.stationName = value;
        else if (key == "icy-description")
            texts.description = value;
        else if (key == "icy-genre" && stationTags.empty())
            texts.genre = value;
        else if (key == "StreamTitle" && !value.empty())
            texts.songTitle = value.substr(0, value.find(';'));
    }
    if (!stationTags.empty())
        texts.genre = stationTags;
    cutTo(texts.stationName, 128);
    cutTo(texts.songTitle, 128);
    cutTo(texts.description, 256);
    cutTo(texts.genre, 128);
    if (texts.stationName.empty())
        texts.stationName = "Unknown Station";
    if (texts.songTitle.empty())
        texts.songTitle = "Unknown Song";
    return texts;
}

void readStreamTags(App& app, const StreamTags& tags, bool skipStationTags) {
    StreamTexts texts = streamTextsFrom(app, tags, skipStationTags);
    app.radio.stationName = std::move(texts.stationName);
    app.radio.songTitle = std::move(texts.songTitle);
    app.radio.description = std::move(texts.description);
    app.radio.genre = std::move(texts.genre);
}

void recordOpenedStation(App& app, engine::Handle stream) {
    const PlayerState& player = app.stations.player;
    OpenedStation opened;
    opened.stream = stream;
    auto take = [&](const auto& station) {
        opened.name = station.name;
        opened.country = station.country;
        opened.state = station.state;
        opened.tags = station.tags;
    };
    const auto& own = app.stations.currentStation.internetRadioStations;
    const auto& list = app.radio.internetStations;
    const int ownIndex = player.customInternetIndex, listIndex = player.internetStationIndex;
    if (player.searchResultsMode) {
        if (!app.radio.recentStations.empty())
            take(app.radio.recentStations.front());
    } else if (player.customInternetPick) {
        if (ownIndex >= 0 && static_cast<std::size_t>(ownIndex) < own.size())
            take(own[static_cast<std::size_t>(ownIndex)]);
    } else if (listIndex >= 0 && static_cast<std::size_t>(listIndex) < list.size()) {
        take(list[static_cast<std::size_t>(listIndex)]);
        opened.listIndex = listIndex;
    }
    app.radio.openedStation = std::move(opened);
}

void refreshStationTags(App& app, const StreamTags& currentStreamTags) {
    if (!app.stations.player.pickIsStation)
        return;
    readStreamTags(app, currentStreamTags, false);
    app.display.displayRefreshRequested = true;
    app.radio.windowStationName = app.radio.stationName.substr(0, 254);
}

} // namespace tr

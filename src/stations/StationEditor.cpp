#include "stations/StationEditor.hpp"

#include "app/App.hpp"
#include "common/Paths.hpp"

#include <algorithm>

namespace tr {

std::vector<std::string> splitKeywords(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    std::vector<std::string> keywords;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view piece = text.substr(start, comma - start);
        const std::size_t first = piece.find_first_not_of(kBlank);
        piece = first == std::string_view::npos
                    ? std::string_view()
                    : piece.substr(first, piece.find_last_not_of(kBlank) - first + 1);
        keywords.emplace_back(piece);
        start = comma + 1;
    }
    return keywords;
}

std::string joinKeywords(const std::vector<std::string>& keywords) {
    std::string text;
    for (const std::string& k : keywords) {
        if (&k != &keywords.front())
            text += ", ";
        text += k;
    }
    return text;
}

int findChosenStation(const App& app, const ChosenStation& chosen) {
    const auto& list = app.stations.stationList;
    if (chosen.index >= 0 && static_cast<std::size_t>(chosen.index) < list.size() &&
        list[static_cast<std::size_t>(chosen.index)].name == chosen.name)
        return chosen.index;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == chosen.name)
            return static_cast<int>(i);
    return -1;
}

OwnStationAdd addOwnInternetStation(App& app, const ChosenStation& chosen,
                                    const DirectoryStation& result, const std::string& url) {
    const int at = findChosenStation(app, chosen);
    if (at < 0)
        return OwnStationAdd::NoStation;
    auto& own = app.stations.stationList[static_cast<std::size_t>(at)].internetRadioStations;
    if (std::any_of(own.begin(), own.end(), [&](const InternetStation& s) { return s.url == url; }))
        return OwnStationAdd::Duplicate;
    InternetStation station = internetStationFrom(result);
    station.url = url;
    own.push_back(std::move(station));
    return OwnStationAdd::Added;
}

bool removeOwnInternetStation(App& app, const ChosenStation& chosen, int row,
                              const std::string& name) {
    const int at = findChosenStation(app, chosen);
    if (at < 0 || row < 0)
        return false;
    auto& own = app.stations.stationList[static_cast<std::size_t>(at)].internetRadioStations;
    auto it = static_cast<std::size_t>(row) < own.size() &&
                      own[static_cast<std::size_t>(row)].name == name
                  ? own.begin() + row
                  : std::find_if(own.begin(), own.end(),
                                 [&](const InternetStation& s) { return s.name == name; });
    if (it == own.end())
        return false;
    own.erase(it);
    return true;
}

std::string customStationsFile(const App& app) {
    return joinPath(app.paths.dataFolder, "Custom_Stations.json");
}

} // namespace tr

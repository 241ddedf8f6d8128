#include "radio/AddStation.hpp"

#include "app/App.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/Directory.hpp"
#include "radio/Lifecycle.hpp"
#include "radio/Playlist.hpp"
#include "radio/StationLists.hpp"
#include "radio/StationTest.hpp"

#include <algorithm>

namespace tr {
namespace {

bool listHasUrl(const App& app, const std::string& url) {
    return std::any_of(app.radio.internetStations.begin(), app.radio.internetStations.end(),
                       [&](const InternetStation& s) { return s.url == url; });
}

} // namespace

int addStationByUrl(App& app, const std::string& address) {
    if (address.empty()) {
        app.ui.messageBox("Warning", "Please enter a URL.", MessageIcon::Warning);
        return 0;
    }
    int added = 0;
    for (const std::string& url : resolvePlaylistUrl(app, address)) {
        if (listHasUrl(app, url)) {
            app.ui.messageBox("Information", "This URL is already added.",
                              MessageIcon::Information);
            continue;
        }
        std::optional<StreamTags> tags = probeStationStream(app, url);
        if (!tags) {
            app.ui.messageBox("Error", "Failed to load URL: " + url, MessageIcon::Error);
            continue;
        }
        InternetStation station;
        // The probe's texts stay off the panel, which keeps showing the station playing.
        station.name = streamTextsFrom(app, *tags, false).stationName;
        station.url = url;
        app.radio.internetStations.push_back(std::move(station));
        ++added;
    }
    updateInternetStationCount(app);
    return added;
}

bool addStationFromSearchResult(App& app, int index) {
    const std::vector<DirectoryStation> results = directoryResultsSnapshot(app);
    if (index < 0 || static_cast<std::size_t>(index) >= results.size()) {
        app.ui.messageBox("No Selection", "Please select a station from the search results.",
                          MessageIcon::Information);
        return false;
    }
    const DirectoryStation& result = results[index];
    const std::string url = resolveStreamAddress(app, result.url);
    if (listHasUrl(app, url)) {
        app.ui.messageBox("Duplicate Station", "This station is already in your list.",
                          MessageIcon::Information);
        return false;
    }
    InternetStation station = internetStationFrom(result);
    station.url = url;
    app.radio.internetStations.push_back(std::move(station));
    updateInternetStationCount(app);
    saveInternetStations(app, internetStationsFile(app));
    app.ui.messageBox("Success", "Station added successfully!", MessageIcon::Information);
    return true;
}

void addStationFromPanel(App& app, int index, std::function<void(App&)> added) {
    const std::vector<DirectoryStation> results = directoryResultsSnapshot(app);
    if (index < 0 || static_cast<std::size_t>(index) >= results.size())
        return;
    app.workers.start([&app, result = results[size_t(index)], added = std::move(added)] {
        std::string url = resolveStreamAddress(app, result.url);
        app.ui.post([&app, result, url = std::move(url), added] {
            if (listHasUrl(app, url))
                return;
            InternetStation station = internetStationFrom(result);
            station.url = url;
            app.radio.internetStations.push_back(std::move(station));
            updateInternetStationCount(app);
            saveInternetStations(app, internetStationsFile(app));
            if (added)
                added(app);
        });
    });
}

} // namespace tr

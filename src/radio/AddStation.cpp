#include "radio/AddStation.hpp"

#include "app/App.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/Directory.hpp"
#include "radio/Lifecycle.hpp"
#include "radio/Playlist.hpp"
#include "radio/StationLists.hpp"
#include "radio/StationTest.hpp"
#include "radio/StreamTags.hpp"

#include <algorithm>

namespace tr {
namespace {

bool listHasUrl(const App& app, const std::string& url) {
    return std::any_of(app.radio.internetStations.begin(), app.radio.internetStations.end(),
                       [&](const InternetStation& s) { return s.url == url; });
}

} // namespace

std::vector<TypedAddressEntry> probeTypedAddress(App& app, const std::string& address,
                                                 const std::vector<std::string>& listedUrls) {
    std::vector<TypedAddressEntry> entries;
    for (std::string& url : resolvePlaylistUrl(app, address)) {
        TypedAddressEntry entry;
        entry.url = std::move(url);
        entry.probed =
            std::find(listedUrls.begin(), listedUrls.end(), entry.url) == listedUrls.end();
        if (entry.probed) {
            if (std::optional<StreamTags> tags = probeStationStream(app, entry.url)) {
                entry.opened = true;
                // The probe's texts stay off the panel, which keeps showing the station playing.
                entry.name = streamTextsFrom(app, *tags, true).stationName;
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

int addProbedStations(App& app, const std::vector<TypedAddressEntry>& entries) {
    int added = 0;
    for (const TypedAddressEntry& entry : entries) {
        if (listHasUrl(app, entry.url) || !entry.probed) {
            app.ui.messageBox("Information", "This URL is already added.",
                              MessageIcon::Information);
            continue;
        }
        if (!entry.opened) {
            app.ui.messageBox("Error", "Failed to load URL: " + entry.url, MessageIcon::Error);
            continue;
        }
        InternetStation station;
        station.name = entry.name;
        station.url = entry.url;
        app.radio.internetStations.push_back(std::move(station));
        ++added;
    }
    updateInternetStationCount(app);
    return added;
}

int addStationByUrl(App& app, const std::string& address) {
    if (address.empty()) {
        app.ui.messageBox("Warning", "Please enter a URL.", MessageIcon::Warning);
        return 0;
    }
    std::vector<std::string> listed;
    for (const InternetStation& station : app.radio.internetStations)
        listed.push_back(station.url);
    return addProbedStations(app, probeTypedAddress(app, address, listed));
}

bool addStationFromSearchResult(App& app, int index) {
    const std::vector<DirectoryStation> results = directoryResultsSnapshot(app);
    if (index < 0 || static_cast<std::size_t>(index) >= results.size()) {
        app.ui.messageBox("No Selection", "Please select a station from the search results.",
                          MessageIcon::Information);
        return false;
    }
    const DirectoryStation& result = results[static_cast<std::size_t>(index)];
    return addResolvedStation(app, result, resolveStreamAddress(app, result.url));
}

bool addResolvedStation(App& app, const DirectoryStation& result, const std::string& url) {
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

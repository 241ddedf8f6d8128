#include "radio/StationCheck.hpp"

#include "app/App.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/Directory.hpp"
#include "radio/Playlist.hpp"
#include "radio/StationTest.hpp"
#include "radio/StreamTags.hpp"

namespace tr {
namespace {

// The first directory result named `name` (or at `url`) whose stream address is not the dead
// one and opens, resolved; "" when there is none.
std::string findRepair(App& app, const std::string& name, const std::string& url) {
    for (const DirectoryStation& result : searchDirectory(app, name, false)) {
        if (result.name != name && result.url != url)
            continue;
        if (result.url.empty() || result.url == url)
            continue;
        const std::string address = resolveStreamAddress(app, result.url);
        if (address == url)
            continue;
        if (probeStationStream(app, address))
            return address;
    }
    return {};
}

} // namespace

StationProbe probeStation(App& app, const std::string& url) {
    const std::optional<StreamTags> tags = probeStationStream(app, resolveStreamAddress(app, url));
    if (!tags)
        return {};
    // Only the name is taken: the display texts keep showing the station that plays.
    return {true, streamTextsFrom(app, *tags, true).stationName};
}

StationCheck checkStation(App& app, const std::string& name, const std::string& url,
                          const std::function<void()>& searching) {
    StationCheck check{name, url, probeStation(app, url), {}};
    if (check.probe.opened)
        return check;
    if (searching)
        searching();
    check.repairUrl = findRepair(app, name, url);
    return check;
}

int findInternetStation(const App& app, const std::string& name, const std::string& url,
                        int index) {
    const auto& list = app.radio.internetStations;
    auto holds = [&](std::size_t i) { return list[i].name == name && list[i].url == url; };
    if (index >= 0 && static_cast<std::size_t>(index) < list.size() && holds(index))
        return index;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (holds(i))
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> applyStationCheck(App& app, const StationCheck& check, int index,
                                           CheckCounts& counts) {
    const int i = findInternetStation(app, check.name, check.url, index);
    if (i < 0)
        return {};
    InternetStation& station = app.radio.internetStations[static_cast<std::size_t>(i)];
    if (check.probe.opened) {
        if (station.favoriteCount < 0)
            station.favoriteCount = 0;
        station.name = check.probe.name;
        counts.good += 1;
        return {"Station good: " + station.name};
    }
    std::vector<std::string> messages = {"Failed to load: " + station.url};
    station.favoriteCount = -1;
    if (check.repairUrl.empty()) {
        counts.bad += 1;
        return messages;
    }
    station.url = check.repairUrl;
    station.favoriteCount = 0;
    counts.updated += 1;
    counts.good += 1;
    messages.push_back("Updated URL for: " + station.name);
    messages.push_back("Station updated and working: " + station.name);
    return messages;
}

bool applyStationTest(App& app, const std::string& name, const std::string& url, int index,
                      const StationProbe& probe) {
    const int i = findInternetStation(app, name, url, index);
    if (i < 0)
        return false;
    InternetStation& station = app.radio.internetStations[static_cast<std::size_t>(i)];
    if (probe.opened) {
        station.name = probe.name;
        return true;
    }
    station.favoriteCount = -1;
    app.ui.messageBox("Error", "Failed to load URL: " + url, MessageIcon::Error);
    return true;
}

} // namespace tr

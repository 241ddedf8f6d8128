#include "radio/DirectorySearch.hpp"

#include "app/App.hpp"
#include "common/Log.hpp"
#include "platform/net/HttpGet.hpp"
#include "radio/Directory.hpp"
#include "stations/Sequencer.hpp"

#include <algorithm>
#include <set>

namespace tr {
namespace {

constexpr const char* kUserAgent = "libcurl-agent/1.0";

// One request: appends the stations of the answer whose addresses are new.
void collect(App& app, const std::string& url, std::set<std::string>& seenUrls,
             std::vector<DirectoryStation>& out) {
    net::HttpRequest request;
    request.timeout = app.radio.requestTimeout;
    request.userAgent = kUserAgent;
    request.cancel = &app.workers.stopRequested();
    const net::HttpResponse response = net::httpGet(url, request);
    if (!response.transferred) {
        logErr("Failed to fetch data from the server");
        return;
    }
    Json answer;
    try {
        answer = Json::parse(response.body);
    } catch (const Json::exception& e) {
        logErr(std::string("JSON parse error: ") + e.what());
        return;
    }
    if (!answer.is_array())
        return;
    for (const Json& element : answer) {
        std::optional<DirectoryStation> station = parseDirectoryStation(element);
        if (!station || seenUrls.count(station->url) || isVideoUrl(station->url))
            continue;
        seenUrls.insert(station->url);
        out.push_back(std::move(*station));
    }
}

} // namespace

std::vector<DirectoryStation> findRadioStations(App& app, const std::string& query,
                                                bool expandWords) {
    std::vector<DirectoryStation> found;
    if (query.size() < 3)
        return found;
    const std::string base = pickDirectoryServer(app);
    if (base.empty()) {
        logErr("Failed to fetch data from the server");
        return found;
    }
    std::set<std::string> seenUrls;
    for (const std::string& term : directorySearchTerms(query, expandWords)) {
        if (app.workers.stopRequested())
            break;
        const std::string escaped = net::urlEscape(term);
        collect(app, base + "/json/stations/search?name=" + escaped + "&limit=300", seenUrls,
                found);
        collect(app, base + "/json/stations/bytag/" + escaped + "?limit=300", seenUrls, found);
    }
    std::stable_sort(
        found.begin(), found.end(),
        [](const DirectoryStation& a, const DirectoryStation& b) { return a.votes > b.votes; });
    return found;
}

void playDirectoryResult(App& app, std::vector<DirectoryStation> results, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= results.size())
        return;
    {
        std::lock_guard lock(app.radio.resultsLock);
        app.radio.directoryResults = std::move(results);
    }
    PlayerState& p = app.stations.player;
    p.internetStationIndex = index;
    p.searchResultsMode = true;
    p.pickIsStation = true;
    p.stationMode = kModeInternet;
    changeSong(app);
}

} // namespace tr

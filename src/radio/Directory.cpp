#include "radio/Directory.hpp"

#include "app/App.hpp"
#include "common/Log.hpp"
#include "platform/net/HttpGet.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/JsonFields.hpp"

#include <algorithm>
#include <sstream>

namespace tr {
namespace {

constexpr std::chrono::milliseconds kProbeTimeout{5000};
constexpr const char* kUserAgent = "libcurl-agent/1.0";

// The search runs on worker threads; the view it resets and the redraw it asks for belong to
// the user-interface thread, so both are handed to it.
void requestRefresh(App& app) {
    app.ui.post([&app] { app.display.displayRefreshRequested = true; });
}

void resetResultsView(App& app) {
    app.ui.post([&app] {
        app.stations.player.internetStationIndex = 0;
        app.display.view.pageIndex = -1;
        app.display.displayRefreshRequested = true;
    });
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// "a,b," gives a and b; "" gives nothing; pieces are kept as they are.
std::vector<std::string> splitTags(const std::string& text) {
    std::vector<std::string> tags;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            tags.push_back(text.substr(start));
            break;
        }
        tags.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return tags;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void probeMirrors(App& app) {
    net::HttpRequest request;
    request.timeout = std::min(kProbeTimeout, app.radio.requestTimeout);
    request.userAgent = kUserAgent;
    request.cancel = &app.workers.stopRequested();
    for (const std::string& mirror : app.radio.directoryMirrors) {
        // Any complete answer counts, whatever its status.
        if (net::httpGet(mirror, request).transferred)
            app.radio.reachableMirrors.push_back(mirror);
    }
}

// One request of a search: adds the new stations of the answer to `results`, under `lock` when
// the list is shared.
void runRequest(App& app, const std::string& url, bool baseKnown, std::set<std::string>& seenUrls,
                std::vector<DirectoryStation>& results, std::mutex* lock) {
    if (!baseKnown) {
        logErr("Failed to fetch data from the server");
        return;
    }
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
    std::unique_lock held = lock ? std::unique_lock(*lock) : std::unique_lock<std::mutex>();
    for (const Json& element : answer) {
        if (!element.is_object())
            continue;
        std::optional<DirectoryStation> station = parseDirectoryStation(element);
        if (!station || seenUrls.count(station->url) || isVideoUrl(station->url))
            continue;
        seenUrls.insert(station->url);
        results.push_back(std::move(*station));
    }
}

// The requests of a search, one after another, into `results`.
void runSearch(App& app, const std::string& query, bool expandWords,
               std::vector<DirectoryStation>& results, std::mutex* lock) {
    const std::string base = pickDirectoryServer(app);
    std::set<std::string> seenUrls;
    for (const std::string& term : directorySearchTerms(query, expandWords)) {
        if (app.workers.stopRequested())
            break; // the player is ending: its workers do not wait for the remaining requests
        const std::string escaped = net::urlEscape(term);
        runRequest(app, base + "/json/stations/search?name=" + escaped + "&limit=300",
                   !base.empty(), seenUrls, results, lock);
        runRequest(app, base + "/json/stations/bytag/" + escaped + "?limit=300", !base.empty(),
                   seenUrls, results, lock);
    }
}

void sortByVotes(std::vector<DirectoryStation>& results) {
    std::stable_sort(
        results.begin(), results.end(),
        [](const DirectoryStation& a, const DirectoryStation& b) { return a.votes > b.votes; });
}

} // namespace

std::set<std::string> directorySearchTerms(const std::string& query, bool expandWords) {
    std::set<std::string> terms{query};
    if (!expandWords)
        return terms;
    const std::vector<std::string> words = splitWords(query);
    terms.insert(words.begin(), words.end());
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t j = i + 1; j < words.size(); ++j) {
            terms.insert(words[i] + " " + words[j]);
            terms.insert(words[j] + " " + words[i]);
        }
    }
    return terms;
}

std::string pickDirectoryServer(App& app) {
    std::call_once(app.radio.reachableOnce, [&] { probeMirrors(app); });
    const std::vector<std::string>& reachable = app.radio.reachableMirrors;
    if (reachable.empty())
        return {};
    std::lock_guard lock(app.radio.mirrorLock);
    std::uniform_int_distribution<std::size_t> pick(0, reachable.size() - 1);
    return reachable[pick(app.radio.mirrorRandom)];
}

int searchRadioStations(App& app, const std::string& query, bool expandWords) {
    std::lock_guard search(app.radio.searchLock);
    resetResultsView(app);
    {
        std::lock_guard lock(app.radio.resultsLock);
        app.radio.directoryResults.clear();
    }
    if (query.size() < 3)
        return 0;

    runSearch(app, query, expandWords, app.radio.directoryResults, &app.radio.resultsLock);
    {
        std::lock_guard lock(app.radio.resultsLock);
        sortByVotes(app.radio.directoryResults);
    }
    requestRefresh(app);
    return 0;
}

std::vector<DirectoryStation> searchDirectory(App& app, const std::string& query,
                                              bool expandWords) {
    std::vector<DirectoryStation> results;
    if (query.size() < 3)
        return results;
    runSearch(app, query, expandWords, results, nullptr);
    sortByVotes(results);
    return results;
}

std::optional<DirectoryStation> parseDirectoryStation(const Json& object) {
    if (!object.is_object())
        return std::nullopt;
    DirectoryStation s;
    if (!radio::readDirectoryFields(object, s, "clickcount", false))
        return std::nullopt;
    if (auto it = object.find("tags"); it != object.end() && it->is_string())
        s.tags = splitTags(it->get<std::string>());
    return s;
}

bool isVideoUrl(const std::string& url) {
    for (const char* tail : {".m3u8", ".mp4", ".mkv", ".flv", ".avi"}) {
        if (endsWith(url, tail))
            return true;
    }
    return false;
}

std::vector<DirectoryStation> directoryResultsSnapshot(const App& app) {
    std::lock_guard lock(app.radio.resultsLock);
    return app.radio.directoryResults;
}

} // namespace tr

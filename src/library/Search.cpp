#include "library/Search.hpp"

#include "app/App.hpp"
#include "common/Text.hpp"

#include <algorithm>
#include <shared_mutex>

namespace tr {
namespace {

void fillEntry(SongSearchIndexEntry& e, const std::string& path) {
    e.path = path;
    e.lowerTitle = toLowerAscii(songTitleFromPath(path, 255));
    e.lowerPath = toLowerAscii(path);
    if (path.find('_') != std::string::npos) {
        e.lowerSpaced = e.lowerPath;
        std::replace(e.lowerSpaced.begin(), e.lowerSpaced.end(), '_', ' ');
    } else {
        e.lowerSpaced.clear();
    }
}

// Brings the index in line with the library. Caller holds the library lock (shared at least)
// and the index lock.
void refreshIndex(SongSearchState& search, const Library& library) {
    auto& index = search.index;
    index.resize(library.size());
    for (size_t p = 0; p < library.size(); ++p) {
        const auto& songs = library[p].songs;
        auto& entries = index[p];
        entries.resize(songs.size());
        for (size_t s = 0; s < songs.size(); ++s)
            if (entries[s].path != songs[s].songPath || entries[s].lowerPath.empty())
                fillEntry(entries[s], songs[s].songPath);
    }
}

bool contains(const std::string& text, std::string_view q) {
    return text.size() >= q.size() && std::string_view(text).find(q) != std::string_view::npos;
}

} // namespace

void rebuildSearchIndex(App& app) {
    std::shared_lock libraryLock(app.library.lock);
    std::lock_guard indexLock(app.stations.search.indexMutex);
    refreshIndex(app.stations.search, app.library.playlists);
}

std::vector<SongRef> findSongs(App& app, std::string_view text) {
    const std::string q = toLowerAscii(text);
    // A component holds no separator, so a text with one can match only the whole path; a
    // text without one that occurs in the spaced path lies inside a single component.
    const bool componentRule = q.find_first_of("\\/") == std::string::npos;

    std::shared_lock libraryLock(app.library.lock);
    std::lock_guard indexLock(app.stations.search.indexMutex);
    const Library& library = app.library.playlists;
    refreshIndex(app.stations.search, library);

    std::vector<SongRef> found;
    const auto& index = app.stations.search.index;
    for (size_t p = 0; p < index.size(); ++p) {
        const auto& entries = index[p];
        for (size_t s = 0; s < entries.size(); ++s) {
            const SongSearchIndexEntry& e = entries[s];
            if (contains(e.lowerTitle, q) || contains(e.lowerPath, q) ||
                (componentRule && !e.lowerSpaced.empty() && contains(e.lowerSpaced, q)))
                found.push_back(SongRef{int32_t(p), int32_t(s)});
        }
    }
    return found;
}

void searchSongs(App& app, std::string_view text) {
    std::vector<SongRef> found = findSongs(app, text);
    std::lock_guard lock(app.stations.search.resultsMutex);
    app.stations.search.results = std::move(found);
}

std::vector<SongRef> songSearchResults(const App& app) {
    std::lock_guard lock(app.stations.search.resultsMutex);
    return app.stations.search.results;
}

} // namespace tr

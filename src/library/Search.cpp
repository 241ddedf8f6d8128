#include "library/Search.hpp"

#include "app/App.hpp"
#include "common/Text.hpp"

#include <algorithm>
#include <shared_mutex>

namespace tr {
namespace {

bool samePath(const std::string& indexed, const Song& song) {
    return indexed == song.songPath;
}

// Whether the index was made from this library (see SongSearchIndex). Caller holds both locks.
bool indexMatches(const SongSearchIndex& index, const Library& library) {
    if (index.playlistFirst.size() != library.size() + 1)
        return false;
    size_t song = 0;
    for (size_t p = 0; p < library.size(); ++p) {
        const auto& songs = library[p].songs;
        if (index.playlistFirst[p] != song || index.playlistFirst[p + 1] - song != songs.size())
            return false;
        for (const Song& s : songs)
            if (index.pathSize[song++] != s.songPath.size())
                return false;
        if (!songs.empty() && (!samePath(index.edgePaths[2 * p], songs.front()) ||
                               !samePath(index.edgePaths[2 * p + 1], songs.back())))
            return false;
    }
    return true;
}

void buildIndex(SongSearchIndex& index, const Library& library) {
    index = SongSearchIndex{};
    size_t songs = 0;
    for (const Playlist& p : library)
        songs += p.songs.size();
    index.titleStart.reserve(songs + 1);
    index.pathStart.reserve(songs + 1);
    index.pathSize.reserve(songs);
    index.playlistFirst.reserve(library.size() + 1);
    uint32_t number = 0;
    for (const Playlist& p : library) {
        index.playlistFirst.push_back(number);
        index.edgePaths.push_back(p.songs.empty() ? std::string() : p.songs.front().songPath);
        index.edgePaths.push_back(p.songs.empty() ? std::string() : p.songs.back().songPath);
        for (const Song& s : p.songs) {
            index.titleStart.push_back(index.titles.size());
            index.titles += toLowerAscii(songTitleFromPath(s.songPath, 255));
            index.titles += '\0';
            index.pathStart.push_back(index.paths.size());
            index.pathSize.push_back(uint32_t(s.songPath.size()));
            index.paths += toLowerAscii(s.songPath);
            index.paths += '\0';
            ++number;
        }
    }
    index.playlistFirst.push_back(number);
    index.titleStart.push_back(index.titles.size());
    index.pathStart.push_back(index.paths.size());
    index.spaced = index.paths;
    std::replace(index.spaced.begin(), index.spaced.end(), '_', ' ');
}

// Marks every record of `text` (records start at `starts`, the last entry one past the end)
// that contains q. Records already marked are not searched again. q holds no "\0", so no hit
// spans two records.
void markHits(const std::string& text, const std::vector<size_t>& starts, std::string_view q,
              std::vector<char>& matched) {
    const char* base = text.data();
    const size_t records = starts.size() - 1;
    size_t r = 0;
    while (r < records) {
        if (matched[r]) {
            ++r;
            continue;
        }
        size_t runEnd = r; // one past a run of unmarked records
        while (runEnd < records && !matched[runEnd])
            ++runEnd;
        size_t pos = starts[r];
        const size_t end = starts[runEnd];
        size_t record = r;
        while (pos < end) {
            const size_t at = std::string_view(base, end).find(q, pos);
            if (at == std::string_view::npos)
                break;
            // The record holding the hit: the last start at or before it.
            record = size_t(std::upper_bound(starts.begin() + std::ptrdiff_t(record),
                                             starts.begin() + std::ptrdiff_t(runEnd), at) -
                            starts.begin()) -
                     1;
            matched[record] = 1;
            pos = starts[record + 1]; // one hit per record is enough
        }
        r = runEnd;
    }
}

} // namespace

void rebuildSearchIndex(App& app) {
    std::shared_lock libraryLock(app.library.lock);
    std::lock_guard indexLock(app.stations.search.indexMutex);
    buildIndex(app.stations.search.index, app.library.playlists);
}

std::vector<SongRef> findSongs(App& app, std::string_view text) {
    const std::string q = toLowerAscii(text);

    std::shared_lock libraryLock(app.library.lock);
    std::lock_guard indexLock(app.stations.search.indexMutex);
    SongSearchIndex& index = app.stations.search.index;
    if (!indexMatches(index, app.library.playlists))
        buildIndex(index, app.library.playlists);

    const size_t songs = index.pathStart.size() - 1;
    std::vector<char> matched(songs, q.empty() ? 1 : 0);
    if (q.find('\0') != std::string::npos) {
        // Paths hold no "\0": nothing can match.
        std::fill(matched.begin(), matched.end(), 0);
    } else if (!q.empty()) {
        markHits(index.titles, index.titleStart, q, matched);
        // The path rule and the component rule in one pass. A component holds no separator,
        // and the spaced path no "_": a text with either can match only the plain path. For
        // any other text the spaced path holds it wherever the plain path does, and a hit
        // there lies inside a single component.
        const bool componentRule = q.find_first_of("\\/_") == std::string::npos;
        markHits(componentRule ? index.spaced : index.paths, index.pathStart, q, matched);
    }

    std::vector<SongRef> found;
    size_t playlist = 0;
    for (size_t song = 0; song < songs; ++song) {
        if (!matched[song])
            continue;
        while (index.playlistFirst[playlist + 1] <= song)
            ++playlist;
        found.push_back(SongRef{int32_t(playlist), int32_t(song - index.playlistFirst[playlist])});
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

#pragma once
// The local song search: which songs of the library match a text, by display title, by path
// or by a path component read with "_" as a space.
//
// The lower-cased forms of every title and path are kept in an index, built once per library
// rebuild (`rebuildSearchIndex`); a search refreshes any entry whose song changed since,
// so a rebuild that forgot the index still gives right answers, only slower.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

struct App;

struct SongRef {
    int32_t playlist = 0;
    int32_t song = 0;
    bool operator==(const SongRef&) const = default;
};

struct SongSearchIndexEntry {
    std::string path;       // the song's path when the entry was made
    std::string lowerTitle; // songTitleFromPath (capacity 255), lower-cased
    std::string lowerPath;
    std::string lowerSpaced; // lowerPath with "_" as " "; empty when the path has no "_"
};

struct SongSearchState {
    // Protects `results`: the search threads replace it, the main thread reads it.
    mutable std::mutex resultsMutex;
    std::vector<SongRef> results; // the last search's matches, in library order

    // Protects `index`; held for the whole of a search or a rebuild of the index.
    std::mutex indexMutex;
    std::vector<std::vector<SongSearchIndexEntry>> index; // [playlist][song]
};

// Rebuilds the lower-cased forms after a library rebuild. Caller must not hold the library
// lock. Any thread.
void rebuildSearchIndex(App& app);

// The matches of `text` in library order, leaving the shared results alone. Takes the library
// lock shared and the index lock: the caller must hold neither. Any thread.
std::vector<SongRef> findSongs(App& app, std::string_view text);

// `findSongs`, then replaces the shared results with the matches. Any thread.
void searchSongs(App& app, std::string_view text);

// A copy of the shared results. Any thread.
std::vector<SongRef> songSearchResults(const App& app);

} // namespace tr

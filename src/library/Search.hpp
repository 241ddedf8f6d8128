#pragma once
// The local song search: which songs of the library match a text, by display title, by path
// or by a path component read with "_" as a space.
//
// The lower-cased forms of every title and path are kept in an index, built once per library
// rebuild (`rebuildSearchIndex`), which every rebuild of the library should call. As a safety
// net a search rebuilds the index itself when the library's shape, a path length, or the first
// or last path of a playlist differs from what the index was made from.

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

// The lower-cased texts of every song, laid out flat so that a search is two passes of a
// substring search over contiguous memory. Songs are numbered in library order; each text
// ends in "\0", which no path holds.
struct SongSearchIndex {
    std::string titles;                  // display titles, lower-cased
    std::vector<std::size_t> titleStart; // per song, plus one past the last
    std::string paths;                   // paths, lower-cased
    std::string spaced;                  // the same with "_" read as " " (same offsets)
    std::vector<std::size_t> pathStart;  // per song, plus one past the last
    std::vector<uint32_t> playlistFirst; // number of each playlist's first song, plus the total
    // What the index was made from, to notice a library rebuilt behind its back: the length of
    // every path and the first and last path of every playlist.
    std::vector<uint32_t> pathSize;
    std::vector<std::string> edgePaths;
};

struct SongSearchState {
    // Protects `results`: the search threads replace it, the main thread reads it.
    mutable std::mutex resultsMutex;
    std::vector<SongRef> results; // the last search's matches, in library order

    // Protects `index`; held for the whole of a search or a rebuild of the index.
    std::mutex indexMutex;
    SongSearchIndex index;
};

// Rebuilds the lower-cased forms after a library rebuild. Caller must not hold the library
// lock. Any thread.
void rebuildSearchIndex(App& app);

// The matches of `text` in library order, leaving the shared results alone. Takes the library
// lock shared and the index lock: the caller must hold neither. Any thread.
std::vector<SongRef> findSongs(App& app, std::string_view text);

// `findSongs`, then replaces the shared results with the matches. Any thread. It requests no
// redraw itself: the display's request flag is the main thread's, so a caller on a worker
// thread posts the request to it.
void searchSongs(App& app, std::string_view text);

// A copy of the shared results. Any thread.
std::vector<SongRef> songSearchResults(const App& app);

} // namespace tr

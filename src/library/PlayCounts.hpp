#pragma once
// The play-count file, MusicLibraryPlayCount.json: one object per library song, keyed by file
// name, so that counts survive a rescan. Each object holds "originalName" (the file name,
// escaped when it is not UTF-8), "playCount" and "songName" (the file name with every byte
// outside 32..126 made "_"). Reading matches a song by "originalName" when the object has it,
// else by "songName", so names outside printable ASCII get their counts back too.
// Main thread only.

#include "common/NameTable.hpp"
#include "library/Library.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tr {

struct LibraryState;

// File name -> count.
class PlayCountTable {
public:
    // A later count for the same name replaces the earlier one.
    void set(std::string_view name, int32_t count);
    // Nothing when the name is not listed.
    const int32_t* find(std::string_view name) const;
    bool empty() const { return counts_.empty(); }
    std::size_t size() const { return counts_.size(); }
    // The names in the order they were first set, with their counts.
    std::string_view nameAt(std::size_t i) const { return names_.nameOf(uint32_t(i)); }
    int32_t countAt(std::size_t i) const { return counts_[i]; }
    // The position of `name` in that order, or NameTable::npos.
    uint32_t positionOf(std::string_view name) const { return names_.find(name); }

private:
    NameTable names_;
    std::vector<int32_t> counts_;
};

std::string playCountSongName(std::string_view fileName);
// One object per library song, then one per entry of `kept` (counts of songs the library does
// not hold now, such as those of a folder on a drive that is not mounted).
std::string formatPlayCounts(const Library& library, const PlayCountTable* kept = nullptr);

// False with `error` set when the text is not JSON ("JSON parsing error: ...") or its root is not
// an array ("Invalid JSON format: expected an array"); `error` is then the whole diagnostic line.
// An object holding a value of the wrong type is skipped and counted in `skipped`, the first
// reason kept in `skipReason`.
bool parsePlayCounts(std::string_view text, PlayCountTable& out, std::string& error);
bool parsePlayCounts(std::string_view text, PlayCountTable& out, std::string& error,
                     std::size_t& skipped, std::string& skipReason);

// Sets the count of every song whose file name is in `table`; the others keep theirs.
void applyPlayCounts(Library& library, const PlayCountTable& table);
// The entries of `table` that name no song of `library`, in the table's order.
PlayCountTable unmatchedPlayCounts(const Library& library, const PlayCountTable& table);

// Reads the file into the counts of `library`; one diagnostic line either way. False only when
// the file cannot be opened ("Unable to open file: <path>"); a file that is empty or invalid
// changes no count (an invalid one is copied aside and named in its line). The entries that
// matched no song go to `unmatched` when it is given.
bool loadPlayCountsInto(Library& library, const std::string& path,
                        PlayCountTable* unmatched = nullptr);
// Writes the file through the atomic writer (the library's songs, then `kept`); false ("Unable to
// open file for writing: <path>") when that fails.
bool savePlayCountsFrom(const Library& library, const std::string& path,
                        const PlayCountTable* kept = nullptr);

// The stored counts to write back beside the library's own: those that matched no song while a
// registered folder is missing, else none.
const PlayCountTable* playCountsToKeep(const LibraryState& library);

} // namespace tr

#pragma once
// The library cache, musicLibraryCache.json in the data folder: the whole library with every
// per-song counter, so that start-up need not walk the music folders.
//
// Paths and album names that are not valid UTF-8 are escaped on writing and restored on reading
// (Text.hpp), so every song survives a restart. The reader (simdjson On-Demand) fills the
// records straight from the mapped file, without a document in memory. Main thread only.

#include "library/Library.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tr {

struct App;

// The stored text of `library`, formatted as the project's JSON writer does (4-space indent,
// sorted keys, no trailing newline). A playlist without songs has no "songs" key.
std::string formatLibraryCache(const Library& library);

// Reads a cache text into `out` (replaced). A root that is not an object, or whose "playlists"
// is missing or not an array, gives no playlists and true. False, with `out` empty and `error`
// set, for malformed text or a value of the wrong type.
bool parseLibraryCache(std::string_view text, Library& out, std::string& error);

// Reads the file; no playlists when it cannot be opened ("Unable to open file: <path>") or is
// malformed ("JSON parsing error: <reason>"). Both on standard error.
Library loadLibraryCache(const std::string& path);

// Writes the cache file through the atomic writer (streamFileAtomic), a piece of text at a
// time, so a failed save leaves the old file whole. A library
// without playlists is never written ("Error: No valid data to save. Aborting file write.").
// True and "Successfully saved cache to <path>" on success; otherwise one "Error: " line.
bool writeLibraryCache(const Library& library, const std::string& path);

// True when every song of `library` lies in one of `folders` and each of them holds one at
// least: the cache was made from these folders.
bool cacheMatchesFolders(const Library& library, const std::vector<std::string>& folders);

// The data folder's musicLibraryCache.json; the working directory's before the data folder is
// known.
std::string libraryCachePath(const App& app);

// Takes the library lock and replaces the library with `library`; songCount and playlistCount
// follow the new contents.
void replaceLibrary(App& app, Library library);

} // namespace tr

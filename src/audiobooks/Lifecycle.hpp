#pragma once
// This subsystem's steps in the start-up and shutdown orders: Audio_Book_Library.json.
// User-interface thread only.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace tr {

struct App;
struct AudioBookLibrary;
struct AudioBookCatalog;

// Reads the file into the library (list, mode and the six indexes; `audioBookPlaying` false).
// A file that cannot be opened writes "Unable to open file for reading: <path>" and leaves an
// empty list; one that is not a valid library is kept aside as <path>.unreadable and reported,
// and the list is empty too. Returns whether the file was read.
bool loadAudioBookLibrary(App& app, const std::string& path);
// Empties the three identity maps and fills them from the list.
void rebuildAudioBookIndexes(AudioBookCatalog& catalog);
void rebuildAudioBookIndexes(App& app);
// Writes the whole library; with no series it writes "No audiobooks to save. Skipping save
// operation." and leaves the file as it is. The playing book's position is recorded first.
void saveAudioBookLibrary(App& app, const std::string& path);

// The file's text form, for the two operations above and for tests. `savedAt` is the top-level
// "lastPlayedTime". parse throws nlohmann::json exceptions (the reader's messages) on a wrong
// type or a missing key and then leaves `out` untouched.
std::string formatAudioBookLibrary(const AudioBookLibrary& library, int64_t savedAt);
void parseAudioBookLibrary(const nlohmann::json& root, AudioBookLibrary& out);

} // namespace tr

#pragma once
// The audiobook scanner: registered folders (roots) -> series -> books -> files, recognising
// known items by identity and last-write time so that a repeated scan measures only new or
// changed files.
//
// A scan runs on a worker that builds into its own copy of the library; the user-interface
// thread swaps the result in when it is done, so the live library is never half-built.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tr {

struct App;
struct AudioBookCatalog;
struct ScanProgress;

// Length of an audio file in seconds; 0 when it cannot be measured. Any thread.
using DurationProbe = std::function<double(const std::string& path)>;

// Counting pass, tree walk and summary for one root; changes the catalog's list and indexes.
// Runs on the calling thread.
void cacheAudiobooks(AudioBookCatalog& catalog, const std::string& root, ScanProgress& progress,
                     const DurationProbe& measure);

// The chapter number in a file name ("Chapter 12.mp3" 12, "ch_3.mp3" 3, "Section 4.mp3" -1).
int32_t chapterNumberOf(const std::string& fileName);
// A name as log lines show it: characters that trouble consoles and file names become "_".
std::string displayForm(const std::string& name);

// The three operations of the library folders window. Each starts a scan on a worker and
// returns at once; false (nothing started) while another scan runs or with no folder.
// scanAll and scanOne open the progress window; the update marks missing books and files and
// reports them when its result is in.
bool scanAllAudioBooks(App& app);
bool scanOneAudioBookFolder(App& app, const std::string& folder);
bool updateAudioBookLibrary(App& app);
// The general form: `fromScratch` starts from an empty library. `whenDone` runs on the
// user-interface thread after the result is in.
bool scanAudioBookFolders(App& app, const std::vector<std::string>& folders, bool fromScratch,
                          bool withWindow, std::function<void(App&)> whenDone = {});

// For every book: `isMissing` = its folder does not exist; when it exists, each file's
// `isMissing` = its path does not exist. `exists` answers for a path.
void markMissingAudioBooks(App& app, const std::function<bool(const std::string&)>& exists);
void markMissingAudioBooks(App& app);
// The "Missing Books" box when at least one book is missing.
void showMissingAudioBooks(App& app);

} // namespace tr

#pragma once
// The audiobook browser: the series list, the books of a series and the files of a book, each
// in name order and ten to a page, with the in-progress filter; and the audiobook path line of
// the now-playing screen. The view state (level, chosen series and book, pages, filter) is the
// panel's. User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace tr {

struct App;

struct BrowserEntry {
    std::string name;
    int32_t index = 0;     // position in the library's own list
    bool finished = false; // a series: every book finished
    double progress = 0.0; // 0 to 1; a file: position / duration
    bool playing = false;  // the entry holds what plays now
};

// The entries of the browser's current level, as drawn.
std::vector<BrowserEntry> browserEntries(const App& app);
int32_t browserPageCount(const App& app);
// The current level's page, clamped to its last page.
int32_t browserPage(const App& app);

bool audioBookMode(const App& app);
// On: the files of the last-played book, on the page of the last-played file (the series list
// when there is none). Off: the music screens.
void setAudioBookMode(App& app, bool on);
// A click on list cell `cell` at `nowMs`; a second click on the same cell within
// `doubleClickMs` while a book plays closes the browser.
void browserCellClicked(App& app, int cell, int64_t nowMs, int doubleClickMs);
// The current level's page by `step`, wrapping around.
void browserPageStep(App& app, int step);

// "series > book > file" of the book shown on the now-playing screen, with the chapter mark
// as a fourth item when the file has marks; empty when no book plays.
std::string audioBookPathLine(App& app);

} // namespace tr

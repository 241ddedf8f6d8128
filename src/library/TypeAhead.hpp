#pragma once
// The type-ahead search's state: the search text, its key latches and its debounce, and the
// operations that open and close a search mode (input/SearchKeys.hpp fills the text from the
// keyboard and runs the search).
//
// Threads: the open and close operations run on the user-interface thread; the text operations
// on any thread.

#include "common/Clock.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tr {

struct App;

enum class SearchMode { Off = 0, Songs = 1, Stations = 2 };

struct TypeAheadState {
    static constexpr size_t kMaxText = 255;
    static constexpr int64_t kDebounceNs = 500'000'000;

    // Protects `text` and `emptiedByEnter`: the user-interface thread types into the text, the
    // debounce thread copies it.
    mutable std::mutex textMutex;
    std::string text;
    bool emptiedByEnter = false; // Enter emptied the text and nothing was typed since

    // Key latches, user-interface thread only: digits 0-9, then letters A-Z.
    std::array<bool, 36> keyLatch{};
    bool backspaceLatch = false;
    bool enterLatch = false;
    bool spaceLatch = false;

    // The input lock: protects `lastKeyNs` and the start of the debounce thread. The debounce
    // thread waits on `inputCv` with it.
    std::mutex inputMutex;
    std::condition_variable inputCv;
    int64_t lastKeyNs = 0;
    std::atomic<bool> debounceRunning{false};

    // Which search is open; read by the search threads.
    std::atomic<SearchMode> mode{SearchMode::Off};
    // Set while the main window's song or station search is open, and while another window's
    // directory search runs: each starts a directory search of its own only while it is clear.
    std::atomic<bool> searchBusy{false};

    // Time for the debounce; tests replace it by a clock they move by hand.
    std::shared_ptr<SearchClock> clock = steadySearchClock();
};

// (The keyboard poll and the search itself, which reach the internet radio, are in
// input/SearchKeys.hpp.)

// The search text now. Any thread.
std::string searchText(const App& app);
void setSearchText(App& app, const std::string& text);

// Switch a search mode on (the text emptied, results cleared, searchBusy set) or off (also
// clears the text and that mode's results). User-interface thread.
void startSearchInput(App& app, SearchMode mode);
void closeSongSearch(App& app);
void closeStationSearch(App& app);

// A window's own directory search takes `searchBusy` while it runs: true when it was clear and
// is now taken (user-interface thread). The release leaves it set while the main window's
// search view is open, since that view holds it too.
bool claimSearchBusy(App& app);
void releaseSearchBusy(App& app);

// The search query the panel shows.
std::string searchQueryText(const App& app);

} // namespace tr

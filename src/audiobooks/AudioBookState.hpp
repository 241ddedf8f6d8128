#pragma once
// The audiobook library (series > books > files, each with the listener's state), its identity
// indexes, and the state of the book player and of the scanner. A member of the application
// object.
//
// Threads: the user-interface thread owns everything here. A scan runs on a worker that builds
// into its own AudioBookCatalog and shares with the user-interface thread only ScanProgress.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tr {

// Text is UTF-8 in memory; paths are the file system's bytes.
struct AudioBookFile {
    std::string fileName;
    std::string filePath;
    double duration = 0.0; // seconds; 0 when it could not be measured
    int32_t chapterNumber = -1;
    bool isFinished = false;
    double lastPosition = 0.0;
    int64_t lastModified = 0; // seconds since 1970
    std::string uniqueID;     // the full path
    bool isMissing = false;
};

struct AudioBook {
    std::string title;
    std::string folderPath;
    std::vector<AudioBookFile> files; // in chapter order
    int32_t lastFileIndex = 0;
    double lastPosition = 0.0;
    bool isFinished = false;
    double progress = 0.0;
    int64_t lastModified = 0;
    std::string uniqueID; // series name + "::" + title
    bool isMissing = false;
};

struct AudioBookSeries {
    std::string seriesName;
    std::string seriesFolderPath;
    std::vector<AudioBook> books;
    int32_t currentBookIndex = 0;
    int32_t lastReadBookIndex = 0;
    int32_t currentFileIndex = 0;
    float volume = 1.0f;
    int64_t lastPlayedTime = 0;
    double progress = 0.0;
    int64_t lastModified = 0;
    std::string uniqueID; // the series name
};

// The list and the identity indexes the scanner consults. The maps hold copies, not
// references into the list; nothing reads listening state from them.
struct AudioBookCatalog {
    std::vector<AudioBookSeries> audioBookSeries;
    std::unordered_map<std::string, AudioBookSeries> seriesById;
    std::unordered_map<std::string, AudioBook> booksById;
    std::unordered_map<std::string, AudioBookFile> filesById;
};

struct AudioBookLibrary : AudioBookCatalog {
    bool audioBookMode = false;    // the browser is shown instead of the music screens
    bool audioBookPlaying = false; // a book file stream plays
    int32_t currentSeriesIndex = 0;
    int32_t currentBookIndex = 0;
    int32_t currentFileIndex = 0;
    int32_t lastPlayedSeriesIndex = 0;
    int32_t lastPlayedBookIndex = 0;
    int32_t lastPlayedFileIndex = 0;
};

// Chapter marks inside one file (.m4b/.m4a containers), start seconds ascending.
struct ChapterMark {
    double start = 0.0;
    std::string title;
};

struct SleepTimer {
    enum class Mode { Off, Minutes, EndOfChapter };
    Mode mode = Mode::Off;
    int64_t deadlineMs = 0; // Minutes: when the fade begins (steady clock, milliseconds)
    bool fading = false;
    int64_t fadeEndMs = 0;
};

struct BookPlayer {
    bool bookPaused = false;
    float bookVolume = 1.0f; // shown as "Book Volume %.2f"; not stored
    // Counts book stream starts and releases: an end notification of an older stream is ignored.
    std::atomic<unsigned> streamGeneration{0};
    int64_t pausedAt = 0;              // seconds since 1970 when the pause began
    std::vector<ChapterMark> chapters; // of the playing file
    SleepTimer sleep;
    // Milliseconds of a steady clock for the sleep timer; empty: the system's. Tests set it.
    std::function<int64_t()> clockMs;
};

// Shared by a scan's worker and the user-interface thread (its progress window).
struct ScanProgress {
    std::atomic<bool> cachingInProgress{false}; // cleared by the worker at the end, or on cancel
    std::atomic<bool> countingInProgress{false};
    std::atomic<int32_t> scanProgressPercent{0};
    std::atomic<bool> abandon{false}; // the program is ending: stop at the next item
    std::mutex scanStatusLock;        // protects scanStatusText
    std::string scanStatusText;

    void setStatus(std::string text) {
        std::lock_guard lock(scanStatusLock);
        scanStatusText = std::move(text);
    }
    std::string status() {
        std::lock_guard lock(scanStatusLock);
        return scanStatusText;
    }
};

// The last click in the browser's lists, for the double click.
struct BrowserClicks {
    int cell = -1;
    int64_t atMs = -1;
};

struct AudioBookState {
    AudioBookLibrary library;
    BookPlayer player;
    BrowserClicks clicks;
    // Held by the scan worker too, so that a worker outliving a cancelled window finds it.
    std::shared_ptr<ScanProgress> scan = std::make_shared<ScanProgress>();
    bool scanRunning = false; // a scan has started and its result is not swapped in yet
    // Opens the progress window of a scan; the window layer installs it. Empty: no window.
    std::function<void()> openScanProgressWindow;
};

} // namespace tr

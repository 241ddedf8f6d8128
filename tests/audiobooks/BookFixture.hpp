#pragma once
// Audiobook test material: short encoded sine chapters, an .m4b with chapter marks and a
// broken file, generated once per build folder; a tree of series, books and chapters built from
// them in a test's temporary folder; and an application on the engine's manual output.

#include "app/App.hpp"
#include "audio/PlayerFixture.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tr::test {

struct BookMedia {
    std::filesystem::path sine3Mp3;  // 3 s, 440 Hz
    std::filesystem::path sine2Ogg;  // 2 s, 440 Hz
    std::filesystem::path sine40Mp3; // 40 s, 440 Hz
    std::filesystem::path marked;    // .m4b, 6 s, marks "Opening" 0 s, "Middle" 2 s, "End" 4 s
    std::filesystem::path broken;    // junk named .mp3
};
const BookMedia& bookMedia();

// The tree below `root` (every folder and file at a fixed last-write time):
//   Séries Ünö/Book A/Chapter 10.mp3, Chapter 2.mp3, Chapter 1.mp3, extra/Ch 3.mp3
//   Séries Ünö/Book B/zeta.mp3, Alpha.ogg, beta.mp3
//   Solo/Chapter 1.mp3, Chapter 2.mp3            (the series folder is its own book)
//   Marked/Boxed/boxed.m4b                        (chapter marks)
//   Broken/Mixed/broken.mp3, Chapter 1.mp3        (one file that does not decode)
//   Upper/Loud/CHAPTER 1.MP3                      (no audio extension: no book)
void buildTree(const std::filesystem::path& root);
// Sets the last-write time of `p` to the tree's time plus `seconds`.
void touch(const std::filesystem::path& p, int seconds);

// Captures the diagnostic lines written while it lives.
// The diagnostics captured while the test runs.
using BookLog = CapturedLog;

class BookFixture : public ::testing::Test {
protected:
    BookFixture();
    ~BookFixture() override;

    // Starts the engine on the manual output.
    void startEngine();
    // Scans the tree's root (building it first) on the worker and takes the result in.
    void scanTree(bool fromScratch = true);
    // Runs a scan started by the caller until its result is in.
    void finishScan();
    // Pulls `seconds` of output, delivering posted work (book ends) every 10 ms of audio.
    std::vector<float> pullSeconds(double seconds);
    // Series, book and file indexes by names.
    int seriesIndex(const std::string& name) const;
    int bookIndex(int series, const std::string& title) const;
    int fileIndex(int series, int book, const std::string& fileName) const;

    AudioBookLibrary& library() { return app->audiobooks.library; }

    RecordingUi ui;
    TempDir data;
    TempDir books;
    BookLog log;
    std::unique_ptr<App> app;
};

} // namespace tr::test

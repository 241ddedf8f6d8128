// The audiobook scanner on a generated tree: the folder layout rules, chapter order, what a
// rescan re-reads and keeps, the missing books, and the swap of the worker's result.

#include "audiobooks/Scanner.hpp"
#include "audiobooks/BookFixture.hpp"
#include "audiobooks/Lifecycle.hpp"
#include "audiobooks/Playback.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

const std::string kSeries = "Séries Ünö";

std::vector<std::string> fileNames(const AudioBook& b) {
    std::vector<std::string> out;
    for (const AudioBookFile& f : b.files)
        out.push_back(f.fileName);
    return out;
}

class Scanner : public BookFixture {
protected:
    const AudioBook& bookOf(const std::string& series, const std::string& title) {
        const int s = seriesIndex(series);
        const int b = bookIndex(s, title);
        EXPECT_GE(b, 0) << series << " / " << title;
        static AudioBook none;
        return b < 0 ? none : library().audioBookSeries[size_t(s)].books[size_t(b)];
    }
};

TEST_F(Scanner, ReadsSeriesBooksAndChaptersByTheFolderRules) {
    startEngine();
    scanTree();
    std::vector<std::string> series;
    for (const AudioBookSeries& s : library().audioBookSeries)
        series.push_back(s.seriesName);
    // Walked in name order (letter case aside, then by byte); "Upper" holds only .MP3 files,
    // which are no audio files.
    EXPECT_EQ(series, (std::vector<std::string>{"Broken", "Marked", "Solo", kSeries}));

    // Numbered chapters by number, nested folders flattened into the book.
    EXPECT_EQ(
        fileNames(bookOf(kSeries, "Book A")),
        (std::vector<std::string>{"Chapter 1.mp3", "Chapter 2.mp3", "Ch 3.mp3", "Chapter 10.mp3"}));
    // Without numbers: name order, letter case aside.
    EXPECT_EQ(fileNames(bookOf(kSeries, "Book B")),
              (std::vector<std::string>{"Alpha.ogg", "beta.mp3", "zeta.mp3"}));
    const AudioBook& solo = bookOf("Solo", "Solo"); // the series folder is its only book
    EXPECT_EQ(solo.uniqueID, "Solo::Solo");
    EXPECT_EQ(bookOf(kSeries, "Book A").uniqueID, kSeries + "::Book A");

    const AudioBook& b = bookOf(kSeries, "Book B");
    EXPECT_NEAR(b.files[0].duration, 2.0, 0.1);
    EXPECT_NEAR(b.files[1].duration, 3.0, 0.1);
    EXPECT_EQ(b.files[1].uniqueID, b.files[1].filePath);
    EXPECT_EQ(b.files[1].lastModified, 1767225600);
    EXPECT_NEAR(bookOf("Marked", "Boxed").files.at(0).duration, 6.0, 0.1);

    // The broken file stays in its book, unmeasured.
    const AudioBook& mixed = bookOf("Broken", "Mixed");
    ASSERT_EQ(mixed.files.size(), 2u);
    EXPECT_EQ(mixed.files[0].fileName, "broken.mp3");
    EXPECT_EQ(mixed.files[0].duration, 0.0);
    EXPECT_EQ(log.count("broken.mp3 (Failed to get duration)"), 1);

    EXPECT_TRUE(log.hasLine("Found new series: " + kSeries));
    EXPECT_TRUE(log.hasLine("Added series: " + kSeries + " with 2 book(s)"));
    EXPECT_TRUE(log.hasLine("    Added book: Book A with 4 files"));
    EXPECT_TRUE(log.hasLine("Total audio files processed: 12"));
    EXPECT_EQ(app->audiobooks.scan->scanProgressPercent.load(), 100);
    EXPECT_EQ(app->audiobooks.scan->status(), "Caching complete!");
    EXPECT_EQ(library().seriesById.size(), 4u);
    EXPECT_EQ(library().filesById.count(b.files[0].filePath), 1u);
}

TEST_F(Scanner, ARootHoldingAudioFilesContributesNothing) {
    buildTree(books.path());
    fs::copy_file(bookMedia().sine3Mp3, books.path() / "loose.mp3");
    scanTree();
    EXPECT_TRUE(library().audioBookSeries.empty());
    EXPECT_FALSE(scanAudioBookFolders(*app, {}, false, false)); // nothing to scan

    const std::string missing = books.str() + "/gone";
    ASSERT_TRUE(scanAudioBookFolders(*app, {missing}, false, false));
    finishScan();
    EXPECT_EQ(log.count("Error accessing root path: " + displayForm(missing) + ", error: "), 1);
}

TEST_F(Scanner, AnUnchangedTreeIsNotReadAgainAndKeepsItsListening) {
    startEngine();
    scanTree();
    AudioBook& a = library().audioBookSeries[size_t(seriesIndex(kSeries))].books[0];
    a.lastPosition = 1.5;
    a.progress = 0.2;
    const auto before = library().audioBookSeries;
    log.clear();
    scanTree(false);
    EXPECT_EQ(log.count("Audio file: "), 0); // nothing measured
    EXPECT_TRUE(log.hasLine("Series already exists and is up-to-date: " + kSeries));
    ASSERT_EQ(library().audioBookSeries.size(), before.size());
    EXPECT_EQ(library().audioBookSeries[size_t(seriesIndex(kSeries))].books[0].lastPosition, 1.5);
}

TEST_F(Scanner, ANewerSeriesIsRebuiltAroundTheBooksAsTheyWereHeard) {
    startEngine();
    scanTree();
    // Listening after the indexes were made: the index copies are stale, the list is not.
    rebuildAudioBookIndexes(*app);
    const int s = seriesIndex(kSeries);
    AudioBookSeries& series = library().audioBookSeries[size_t(s)];
    series.volume = 0.3f;
    AudioBook& heard = series.books[size_t(bookIndex(s, "Book B"))];
    heard.lastFileIndex = 2;
    heard.progress = 0.6;
    heard.files[1].lastPosition = 2.5;

    // A new book in the series, and a chapter added to Book A.
    const fs::path folder = books.path() / kSeries;
    fs::create_directories(folder / "Book C");
    fs::copy_file(bookMedia().sine3Mp3, folder / "Book C" / "Chapter 1.mp3");
    fs::copy_file(bookMedia().sine3Mp3, folder / "Book A" / "Chapter 11.mp3");
    touch(folder / "Book C" / "Chapter 1.mp3", 10);
    touch(folder / "Book A" / "Chapter 11.mp3", 10);
    touch(folder / "Book C", 10);
    touch(folder / "Book A", 10);
    touch(folder, 10);
    log.clear();
    scanTree(false);

    const int s2 = seriesIndex(kSeries);
    ASSERT_GE(s2, 0);
    const AudioBookSeries& rebuilt = library().audioBookSeries[size_t(s2)];
    EXPECT_EQ(rebuilt.volume, 1.0f); // a rebuilt series starts fresh
    ASSERT_EQ(rebuilt.books.size(), 3u);
    const AudioBook& b = rebuilt.books[size_t(bookIndex(s2, "Book B"))];
    EXPECT_EQ(b.lastFileIndex, 2);
    EXPECT_EQ(b.progress, 0.6);
    EXPECT_EQ(b.files[1].lastPosition, 2.5);
    const AudioBook& a = rebuilt.books[size_t(bookIndex(s2, "Book A"))];
    EXPECT_EQ(a.files.size(), 5u);
    EXPECT_TRUE(log.hasLine("Updating series: " + kSeries));
    EXPECT_TRUE(log.hasLine("    Updating book: Book A"));
    // Only the two new files were measured.
    EXPECT_EQ(log.count("Audio file: "), 2);
    EXPECT_EQ(log.count("Audio file already exists and is up-to-date: Chapter 10.mp3"), 1);
}

TEST_F(Scanner, AFileAddedUnderAnUnchangedSeriesNeedsAFullScan) {
    scanTree();
    const fs::path book = books.path() / "Solo";
    fs::copy_file(bookMedia().sine3Mp3, book / "Chapter 3.mp3");
    touch(book / "Chapter 3.mp3", 0);
    touch(book, 0); // the series folder keeps its time
    scanTree(false);
    EXPECT_EQ(library().audioBookSeries[size_t(seriesIndex("Solo"))].books[0].files.size(), 2u);
    ASSERT_TRUE(scanAllAudioBooks(*app));
    finishScan();
    EXPECT_EQ(library().audioBookSeries[size_t(seriesIndex("Solo"))].books[0].files.size(), 3u);
}

TEST_F(Scanner, ASeriesWhoseRebuildFindsNoBooksDisappears) {
    scanTree();
    const fs::path folder = books.path() / "Marked";
    fs::remove_all(folder / "Boxed");
    touch(folder, 20);
    scanTree(false);
    EXPECT_EQ(seriesIndex("Marked"), -1);
}

TEST_F(Scanner, UpdateMarksMissingBooksAndClearsTheMarkWhenTheyReturn) {
    scanTree();
    const fs::path aside = data.path() / "aside";
    fs::rename(books.path() / kSeries / "Book B", aside);
    fs::remove(books.path() / "Solo" / "Chapter 2.mp3");
    // Series folders that keep their time are not walked: their books are checked in place.
    touch(books.path() / kSeries, 0);
    touch(books.path() / "Solo", 0);
    ASSERT_TRUE(updateAudioBookLibrary(*app));
    finishScan();
    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "Missing Books");
    EXPECT_EQ(messages[0].text, "The following books are missing from the filesystem:\n"
                                "- Book B\n"
                                "You can locate them, remove them, or leave them in your "
                                "collection.");
    EXPECT_EQ(messages[1].title, "Update Complete");
    EXPECT_EQ(messages[1].text, "Audio book library update complete.");
    const auto& solo = library().audioBookSeries[size_t(seriesIndex("Solo"))].books[0];
    EXPECT_FALSE(solo.isMissing);
    EXPECT_TRUE(solo.files[1].isMissing);

    fs::rename(aside, books.path() / kSeries / "Book B");
    touch(books.path() / kSeries, 0);
    ASSERT_TRUE(updateAudioBookLibrary(*app));
    finishScan();
    EXPECT_EQ(ui.messages().size(), 3u); // only "Update Complete"
    const int s = seriesIndex(kSeries);
    EXPECT_FALSE(
        library().audioBookSeries[size_t(s)].books[size_t(bookIndex(s, "Book B"))].isMissing);
}

TEST_F(Scanner, SeriesOfTheSameNameUnderTwoRootsStayTwo) {
    TempDir second;
    buildTree(books.path());
    fs::create_directories(second.path() / "Solo" / "Other");
    fs::copy_file(bookMedia().sine3Mp3, second.path() / "Solo" / "Other" / "Chapter 1.mp3");
    // A folder that links back up the tree is not followed.
    fs::create_directory_symlink(second.path(), second.path() / "Solo" / "Other" / "loop");
    app->settings.audioBookDirectoryPaths = {books.str(), second.str()};
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(updateAudioBookLibrary(*app));
        finishScan();
        int solos = 0;
        for (const AudioBookSeries& s : library().audioBookSeries)
            solos += s.seriesName == "Solo";
        EXPECT_EQ(solos, 2) << "round " << round;
    }
}

TEST_F(Scanner, SameNamedBookFoldersDeeperInASeriesKeepTheirOwnState) {
    const fs::path deep = books.path() / "Deep";
    for (const char* part : {"Volume 1", "Volume 2"}) {
        fs::create_directories(deep / part / "Book");
        fs::copy_file(bookMedia().sine3Mp3, deep / part / "Book" / "Chapter 1.mp3");
    }
    scanTree();
    const int s = seriesIndex("Deep");
    ASSERT_GE(s, 0);
    auto& deepBooks = library().audioBookSeries[size_t(s)].books;
    ASSERT_EQ(deepBooks.size(), 2u);
    EXPECT_EQ(deepBooks[0].uniqueID, deepBooks[1].uniqueID); // the stored identity format
    deepBooks[0].progress = 0.25;
    deepBooks[1].progress = 0.75;
    touch(deep, 30); // the series is rebuilt; both books are unchanged
    scanTree(false);
    const auto& again = library().audioBookSeries[size_t(seriesIndex("Deep"))].books;
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].progress, 0.25);
    EXPECT_EQ(again[1].progress, 0.75);
    EXPECT_EQ(again[0].folderPath, (deep / "Volume 1" / "Book").string());
}

TEST_F(Scanner, APlayingBookIsFoundAgainOrStopsWhenItVanished) {
    startEngine();
    scanTree();
    const int s = seriesIndex("Solo");
    playAudioBookFile(*app, s, 0, 1);
    ASSERT_TRUE(library().audioBookPlaying);
    pullSeconds(0.5);

    // A new series sorts before the others in the list: the indexes follow the book.
    fs::create_directories(books.path() / "AAA" / "B");
    fs::copy_file(bookMedia().sine3Mp3, books.path() / "AAA" / "B" / "c.mp3");
    ASSERT_TRUE(scanAllAudioBooks(*app));
    finishScan();
    EXPECT_TRUE(library().audioBookPlaying);
    EXPECT_EQ(library().currentSeriesIndex, seriesIndex("Solo"));
    EXPECT_EQ(library().currentFileIndex, 1);

    fs::remove_all(books.path() / "Solo");
    ASSERT_TRUE(scanAllAudioBooks(*app));
    finishScan();
    EXPECT_FALSE(library().audioBookPlaying);
    EXPECT_EQ(app->audio.bookStream, 0u);
    EXPECT_EQ(log.count("The playing audiobook is no longer in the library"), 1);
}

TEST(ChapterNumber, FromTheFileName) {
    const std::pair<const char*, int> cases[] = {
        {"Chapter 12.mp3", 12},   {"ch_3.mp3", 3},          {"CH-07 Title.m4b", 7},
        {"Section 4.mp3", -1},    {"Rich 5.mp3", -1},       {"chapter99999999999.mp3", -1},
        {"Book ch.2 end.ogg", 2}, {"Épilogue ch 1.mp3", 1},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(chapterNumberOf(name), number) << name;
}

TEST(DisplayForm, ReplacesTroublesomeCharacters) {
    EXPECT_EQ(displayForm("a:b/c\\d*e?f|g<h>i\"j'k"), "a_b_c_d_e_f_g_h_i_j_k");
    EXPECT_EQ(displayForm("It\u2019s \u00ABgood\u00BB \u2014 ok\u2122"), "It_s _good_ _ ok_");
    EXPECT_EQ(displayForm("two\nlines\r"), "two lines ");
    EXPECT_EQ(displayForm("Séries Ünö"), "Séries Ünö");
}

} // namespace
} // namespace tr::test

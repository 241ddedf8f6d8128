// The audiobook library file: exact keys and order, the readers' defaults and errors, and the
// save rules.

#include "audiobooks/BookFixture.hpp"
#include "audiobooks/Lifecycle.hpp"
#include "common/JsonFile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

AudioBookLibrary sampleLibrary() {
    AudioBookLibrary l;
    AudioBookFile f;
    f.fileName = "Chapitre 1 \xc3\xa9t\xc3\xa9.mp3"; // accented
    f.filePath = "/books/S\xe9rie/B/" + f.fileName;  // not valid UTF-8: Latin-1 folder bytes
    f.duration = 3.5;
    f.chapterNumber = 1;
    f.lastPosition = 1.25;
    f.lastModified = 1767225600;
    f.uniqueID = f.filePath;
    AudioBook b;
    b.title = "B";
    b.folderPath = "/books/S\xe9rie/B";
    b.files = {f};
    b.lastPosition = 1.25;
    b.progress = 0.5;
    b.uniqueID = "S\xe9rie::B";
    AudioBookSeries s;
    s.seriesName = "S\xe9rie";
    s.seriesFolderPath = "/books/S\xe9rie";
    s.books = {b};
    s.volume = 0.5f;
    s.lastPlayedTime = 1767225700;
    s.progress = 0.25;
    s.uniqueID = s.seriesName;
    l.audioBookSeries = {s};
    l.audioBookMode = true;
    l.audioBookPlaying = true;
    l.currentFileIndex = 0;
    l.lastPlayedSeriesIndex = 0;
    return l;
}

TEST(AudioBookFile, WritesEveryKeyInByteOrder) {
    AudioBookLibrary l = sampleLibrary();
    l.audioBookSeries[0].seriesName = "Series";
    l.audioBookSeries[0].uniqueID = "Series";
    l.audioBookSeries[0].seriesFolderPath = "/books/Series";
    auto& b = l.audioBookSeries[0].books[0];
    b.folderPath = "/books/Series/B";
    b.uniqueID = "Series::B";
    b.files[0].filePath = b.files[0].uniqueID = "/books/Series/B/c1.mp3";
    b.files[0].fileName = "c1.mp3";
    const std::string expected = R"({
    "audioBookMode": true,
    "audioBookPlaying": true,
    "audioBookSeries": [
        {
            "books": [
                {
                    "files": [
                        {
                            "chapterNumber": 1,
                            "duration": 3.5,
                            "fileName": "c1.mp3",
                            "filePath": "/books/Series/B/c1.mp3",
                            "isFinished": false,
                            "isMissing": false,
                            "lastModified": 1767225600,
                            "lastPosition": 1.25,
                            "uniqueID": "/books/Series/B/c1.mp3"
                        }
                    ],
                    "folderPath": "/books/Series/B",
                    "isFinished": false,
                    "isMissing": false,
                    "lastFileIndex": 0,
                    "lastModified": 0,
                    "lastPosition": 1.25,
                    "progress": 0.5,
                    "title": "B",
                    "uniqueID": "Series::B"
                }
            ],
            "currentBookIndex": 0,
            "currentFileIndex": 0,
            "lastModified": 0,
            "lastPlayedTime": 1767225700,
            "lastReadBookIndex": 0,
            "progress": 0.25,
            "seriesFolderPath": "/books/Series",
            "seriesName": "Series",
            "uniqueID": "Series",
            "volume": 0.5
        }
    ],
    "currentBookIndex": 0,
    "currentFileIndex": 0,
    "currentSeriesIndex": 0,
    "lastPlayedBookIndex": 0,
    "lastPlayedFileIndex": 0,
    "lastPlayedSeriesIndex": 0,
    "lastPlayedTime": 42
})";
    EXPECT_EQ(formatAudioBookLibrary(l, 42), expected);
}

class AudioBookFileRoundTrip : public BookFixture {};

TEST_F(AudioBookFileRoundTrip, NamesThatAreNotUtf8SurviveSaveAndLoad) {
    const std::string path = data.str() + "/Audio_Book_Library.json";
    library() = sampleLibrary();
    const AudioBookLibrary before = library();
    saveAudioBookLibrary(*app, path);
    ASSERT_TRUE(log.hasLine("Audiobook library saved to " + path));
    JsonRead stored = readJsonFile(path); // the file itself is valid UTF-8
    ASSERT_TRUE(stored.ok()) << stored.error;

    library() = AudioBookLibrary{};
    ASSERT_TRUE(loadAudioBookLibrary(*app, path));
    EXPECT_TRUE(log.hasLine("Audiobook library loaded from " + path));
    const AudioBookLibrary& after = library();
    EXPECT_FALSE(after.audioBookPlaying); // never read back
    EXPECT_TRUE(after.audioBookMode);
    ASSERT_EQ(after.audioBookSeries.size(), 1u);
    const auto& s = after.audioBookSeries[0];
    EXPECT_EQ(s.seriesName, before.audioBookSeries[0].seriesName);
    EXPECT_EQ(s.books[0].files[0].filePath, before.audioBookSeries[0].books[0].files[0].filePath);
    EXPECT_EQ(s.books[0].files[0].fileName, before.audioBookSeries[0].books[0].files[0].fileName);
    EXPECT_FLOAT_EQ(s.volume, 0.5f);
    EXPECT_DOUBLE_EQ(s.books[0].files[0].lastPosition, 1.25);
}

TEST_F(AudioBookFileRoundTrip, AnEmptyLibraryLeavesTheFileAlone) {
    const std::string path = data.str() + "/Audio_Book_Library.json";
    std::ofstream(path) << "previous";
    saveAudioBookLibrary(*app, path);
    EXPECT_TRUE(log.hasLine("No audiobooks to save. Skipping save operation."));
    EXPECT_EQ(readFile(path), "previous");
}

TEST_F(AudioBookFileRoundTrip, MissingAndInvalidFilesLeaveAnEmptyLibraryAndKeepTheFile) {
    const std::string missing = data.str() + "/none.json";
    EXPECT_FALSE(loadAudioBookLibrary(*app, missing));
    EXPECT_TRUE(log.hasLine("Unable to open file for reading: " + missing));

    const std::string bad = data.str() + "/Audio_Book_Library.json";
    const std::string text = R"({"audioBookSeries":[{"seriesName":"S","seriesFolderPath":"/s",
        "lastPlayedTime":1,"books":[]}]})"; // no "volume"
    std::ofstream(bad) << text;
    library() = sampleLibrary();
    EXPECT_FALSE(loadAudioBookLibrary(*app, bad));
    EXPECT_TRUE(library().audioBookSeries.empty());
    EXPECT_EQ(readFile(bad + ".unreadable"), text);
    EXPECT_EQ(log.count("cannot be read"), 1);
}

// Each case: a library file text and what loading must give (or the reader's error).
TEST(AudioBookFile, ReadsDefaultsNumbersAndTypeErrors) {
    const std::string seriesHead = R"({"seriesName":"S","seriesFolderPath":"/s","books":[],)";
    struct Case {
        const char* name;
        std::string text;
        std::string error; // part of the reader's message; empty: loads
        std::function<void(const AudioBookLibrary&)> check;
    };
    const std::vector<Case> cases = {
        {"no series key: indexes and mode from the file",
         R"({"audioBookMode":true,"currentSeriesIndex":2,"lastPlayedFileIndex":3,
             "audioBookPlaying":true})",
         "",
         [](const AudioBookLibrary& l) {
             EXPECT_TRUE(l.audioBookSeries.empty());
             EXPECT_TRUE(l.audioBookMode);
             EXPECT_FALSE(l.audioBookPlaying);
             EXPECT_EQ(l.currentSeriesIndex, 2);
             EXPECT_EQ(l.lastPlayedFileIndex, 3);
         }},
        {"optional series keys absent",
         R"({"audioBookSeries":[)" + seriesHead + R"("volume":0.7,"lastPlayedTime":5}]})", "",
         [](const AudioBookLibrary& l) {
             const auto& s = l.audioBookSeries.at(0);
             EXPECT_EQ(s.lastReadBookIndex, 0);
             EXPECT_EQ(s.progress, 0.0);
             EXPECT_EQ(s.lastModified, 0);
             EXPECT_EQ(s.uniqueID, "");
             EXPECT_FLOAT_EQ(s.volume, 0.7f);
         }},
        {"a float time is truncated, a huge one held, a volume clamped",
         R"({"audioBookSeries":[)" + seriesHead + R"("volume":3.5,"lastPlayedTime":1.7e9},)" +
             seriesHead + R"("volume":-1,"lastPlayedTime":1e300}]})",
         "",
         [](const AudioBookLibrary& l) {
             EXPECT_EQ(l.audioBookSeries.at(0).lastPlayedTime, 1700000000);
             EXPECT_FLOAT_EQ(l.audioBookSeries.at(0).volume, 1.0f);
             EXPECT_EQ(l.audioBookSeries.at(1).lastPlayedTime, INT64_MAX);
             EXPECT_FLOAT_EQ(l.audioBookSeries.at(1).volume, 0.0f);
         }},
        {"lastPlayedTime of the wrong type",
         R"({"audioBookSeries":[)" + seriesHead + R"("volume":1,"lastPlayedTime":"x"}]})",
         "type must be number, but is string", nullptr},
        {"no volume", R"({"audioBookSeries":[)" + seriesHead + R"("lastPlayedTime":1}]})", "volume",
         nullptr},
        {"a series that is not an object", R"({"audioBookSeries":[7]})",
         "cannot use at() with number", nullptr},
        {"a file without its chapter number",
         R"({"audioBookSeries":[{"seriesName":"S","seriesFolderPath":"/s","volume":1,
             "lastPlayedTime":1,"books":[{"title":"B","folderPath":"/b","isFinished":false,
             "files":[{"fileName":"f","filePath":"/f","duration":1,"isFinished":false}]}]}]})",
         "chapterNumber", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioBookLibrary l;
        try {
            parseAudioBookLibrary(Json::parse(c.text), l);
            EXPECT_TRUE(c.error.empty()) << "loaded, expected " << c.error;
            if (c.check)
                c.check(l);
        } catch (const Json::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_FALSE(c.error.empty()) << e.what();
        }
    }
}

TEST(AudioBookFile, IndexesKeyBooksBySeriesName) {
    AudioBookLibrary l = sampleLibrary();
    AudioBookSeries other = l.audioBookSeries[0];
    other.seriesName = other.uniqueID = "Other";
    other.books[0].uniqueID = "Other::B";
    other.books[0].files[0].uniqueID = "/books/Other/B/c.mp3";
    l.audioBookSeries.push_back(other);
    rebuildAudioBookIndexes(l);
    EXPECT_EQ(l.seriesById.size(), 2u);
    EXPECT_EQ(l.booksById.size(), 2u); // same folder name "B", two identities
    EXPECT_EQ(l.filesById.size(), 2u);
    EXPECT_EQ(l.booksById.at("Other::B").title, "B");
}

} // namespace
} // namespace tr::test

#include "library/PlayCounts.hpp"
#include "support/TempDir.hpp"

#include "LogCapture.hpp"

#include <gtest/gtest.h>

namespace tr {
namespace {

struct PlayCountFixture : ::testing::Test {
    test::TempDir dir;
    Library library;
    std::string path = (dir.path() / "MusicLibraryPlayCount.json").string();

    void SetUp() override {
        library.resize(2);
        library[0].songs = {{"/m/A/track01.mp3", 0, 3, 0, MusicType::Mp3},
                            {"/m/A/Caf\xC3\xA9 \x01.mid", 0, 4, 0, MusicType::Midi}};
        library[1].songs = {{"/m/B/track01.mp3", 0, 5, 0, MusicType::Mp3},
                            {"/m/B/Bj\xF6rk.xm", 0, 6, 0, MusicType::Tracker}};
    }
    std::vector<int32_t> counts() const {
        std::vector<int32_t> out;
        for (const Playlist& p : library)
            for (const Song& s : p.songs)
                out.push_back(s.playCount);
        return out;
    }
    void setCounts(int32_t value) {
        for (Playlist& p : library)
            for (Song& s : p.songs)
                s.playCount = value;
    }
};

TEST_F(PlayCountFixture, SavedFileBringsEveryCountBack) {
    test::LogCapture log;
    savePlayCountsFrom(library, path);
    EXPECT_TRUE(log.has(false, "Successfully saved play counts to " + path));
    const std::string text = test::readFile(path);
    const std::string start = "[\n    {\n        \"originalName\": \"track01.mp3\",\n"
                              "        \"playCount\": 3,\n        \"songName\": \"track01.mp3\"";
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_NE(text.find("\"songName\": \"Caf__ _.mid\""), std::string::npos);
    EXPECT_NE(text.find("\"songName\": \"Bj_rk.xm\""), std::string::npos);

    setCounts(0);
    ASSERT_TRUE(loadPlayCountsInto(library, path));
    EXPECT_TRUE(log.has(false, "Successfully loaded play counts from " + path));
    // The shared name takes the later count; names outside printable ASCII match by
    // originalName.
    EXPECT_EQ(counts(), (std::vector<int32_t>{5, 4, 5, 6}));

    library.clear();
    savePlayCountsFrom(library, path);
    EXPECT_EQ(test::readFile(path), "[]");
}

TEST_F(PlayCountFixture, ReadingTable) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<int32_t> counts;
        test::LogLine line;
        std::size_t lineCount = 1;
    } cases[] = {
        {"empty file", "", {1, 1, 1, 1}, {false, "Play count file is empty. No data to load."}},
        {"root is an object",
         R"({"songName": "track01.mp3", "playCount": 2})",
         {1, 1, 1, 1},
         {true, "Invalid JSON format: expected an array"}},
        {"songName only, other elements skipped",
         R"([3, {"songName": "track01.mp3"}, {"songName": "track01.mp3", "playCount": 9},
             {"songName": "Bj_rk.xm", "playCount": 8}, {"playCount": 7}])",
         {9, 1, 9, 1},
         {false, ""}},
        {"playCount a string: that entry is skipped",
         R"([{"songName": "track01.mp3", "playCount": 2},
             {"songName": "x", "playCount": "3"}])",
         {2, 1, 2, 1},
         {true, "Play count file " + path + ": 1 entry skipped"},
         2}, // and the line of success
        {"malformed", R"([{"songName": )", {1, 1, 1, 1}, {true, "JSON parsing error: "}},
        {"damaged literal in an entry's unknown key",
         R"([{"songName": "track01.mp3", "playCount": 2, "rated": fals}])",
         {1, 1, 1, 1},
         {true, "JSON parsing error: "}},
        {"text after the array",
         R"([{"songName": "track01.mp3", "playCount": 2}] [])",
         {1, 1, 1, 1},
         {true, "JSON parsing error: "}},
        {"byte order mark, escaped keys, the later of two keys",
         "\xEF\xBB\xBF[{\"song\\u004eame\": \"track01.mp3\", \"playCount\": 1, "
         "\"playCount\": 4}]",
         {4, 1, 4, 1},
         {false, "Successfully loaded play counts from "}},
        {"nested past any stored file", nullptr, {1, 1, 1, 1}, {true, "JSON parsing error: "}},
    };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const Case& c : cases) {
        dir.write("MusicLibraryPlayCount.json", c.text ? c.text : deep);
        setCounts(1);
        test::LogCapture log;
        loadPlayCountsInto(library, path);
        EXPECT_EQ(counts(), c.counts) << c.name;
        if (!c.line.text.empty()) {
            EXPECT_TRUE(log.hasPrefix(c.line.isError, c.line.text)) << c.name;
            EXPECT_EQ(log.lines.size(), c.lineCount) << c.name;
        }
    }
    test::LogCapture log;
    EXPECT_FALSE(loadPlayCountsInto(library, (dir.path() / "none.json").string()));
    EXPECT_TRUE(log.has(true, "Unable to open file: " + (dir.path() / "none.json").string()));
}

} // namespace
} // namespace tr

#include "library/LibraryCache.hpp"
#include "common/JsonFile.hpp"
#include "support/TempDir.hpp"

#include "LogCapture.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace tr {
namespace {

namespace fs = std::filesystem;

Library sampleLibrary() {
    Library library(3);
    library[0].albumName = "Rock \"Live\"";
    library[0].iRadioMode = 1;
    library[0].favoriteCount = -2;
    library[0].songs = {{"/m/Rock/a\\b.mp3", 1, 7, 3, MusicType::Mp3},
                        {"/m/Rock/tab\there.mid", 0, 0, 0, MusicType::Midi},
                        {"/m/Rock/Caf\xC3\xA9.xm", 0, 1, 0, MusicType::Tracker}};
    library[1].albumName = "Bj\xF6rk"; // not UTF-8
    library[1].songs = {{"/m/Bj\xF6rk/J\xF3ga.mp3", 0, 2, 0, MusicType::Mp3},
                        {"/m/x/ctl\x01.it", 0, 0, 0, static_cast<MusicType>(5)}};
    library[1].songTotal = 2;
    library[2].albumName = "Empty";
    library[0].songTotal = 3;
    return library;
}

// The same library through the project's JSON writer.
Json asDocument(const Library& library) {
    Json playlists = Json::array();
    for (const Playlist& p : library) {
        Json object = {{"albumName", p.albumName},
                       {"favoriteCount", p.favoriteCount},
                       {"iRadioMode", p.iRadioMode},
                       {"isFavorite", p.isFavorite}};
        for (const Song& s : p.songs)
            object["songs"].push_back({{"favoriteCount", s.favoriteCount},
                                       {"isFavorite", s.isFavorite},
                                       {"musicType", int(s.musicType)},
                                       {"playCount", s.playCount},
                                       {"songPath", s.songPath}});
        playlists.push_back(object);
    }
    return {{"playlists", playlists}};
}

void expectSame(const Library& a, const Library& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].albumName, b[i].albumName);
        EXPECT_EQ(a[i].iRadioMode, b[i].iRadioMode);
        EXPECT_EQ(a[i].favoriteCount, b[i].favoriteCount);
        EXPECT_EQ(a[i].isFavorite, b[i].isFavorite);
        EXPECT_EQ(a[i].songTotal, int32_t(b[i].songs.size()));
        ASSERT_EQ(a[i].songs.size(), b[i].songs.size());
        for (std::size_t j = 0; j < a[i].songs.size(); ++j) {
            const Song& x = a[i].songs[j];
            const Song& y = b[i].songs[j];
            EXPECT_EQ(x.songPath, y.songPath);
            EXPECT_EQ(x.isFavorite, y.isFavorite);
            EXPECT_EQ(x.playCount, y.playCount);
            EXPECT_EQ(x.favoriteCount, y.favoriteCount);
            EXPECT_EQ(x.musicType, y.musicType);
        }
    }
}

TEST(LibraryCache, TextMatchesTheJsonWriterAndReadsBackEverySong) {
    const Library library = sampleLibrary();
    const std::string text = formatLibraryCache(library);
    EXPECT_EQ(text, dumpJson(asDocument(library)));
    EXPECT_EQ(text.find("\"songs\"", text.find("\"Empty\"")), std::string::npos);

    Library back;
    std::string error;
    ASSERT_TRUE(parseLibraryCache(text, back, error)) << error;
    expectSame(back, library);
}

TEST(LibraryCache, ReadingTable) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        std::string dump; // playlists as "album:songTotal[path,type,fav,play,count;...]"
    } cases[] = {
        {"playlists is an object", R"({"playlists": {"a": 1}})", true, ""},
        {"root is an array", R"([1, 2])", true, ""},
        {"no playlists key", R"({"other": []})", true, ""},
        {"song with only a path", R"({"playlists": [{"songs": [{"songPath": "/a.mid"}]}]})", true,
         ":1[/a.mid,0,0,0,0;]"},
        {"booleans and floats for integers",
         R"({"playlists": [{"albumName": "A", "iRadioMode": true, "songs": [
             {"songPath": "/x", "musicType": 2.9, "playCount": -3.7, "isFavorite": false,
              "favoriteCount": 1e2}]}]})",
         true, "A:1[/x,2,0,-3,100;]"},
        {"songs of another type give no songs", R"({"playlists": [{"songs": 3}, {}]})", true,
         ":0[]:0[]"},
        {"unknown keys and escapes",
         R"({"x": {"y": [1, {"z": null}]}, "playlists": [{"albumName": "\u00e9\ud834\udd1e\/",
             "extra": [[]], "songs": [{"songPath": "a\"b", "more": {}}]}]})",
         true, "\xC3\xA9\xF0\x9D\x84\x9E/:1[a\"b,0,0,0,0;]"},
        {"playCount holds a string",
         R"({"playlists": [{"songs": [{"songPath": "/a", "playCount": "3"}]}]})", false, ""},
        {"a playlist that is not an object", R"({"playlists": [{}, 3]})", false, ""},
        {"a song that is not an object", R"({"playlists": [{"songs": [null]}]})", false, ""},
        {"albumName of the wrong type", R"({"playlists": [{"albumName": 1}]})", false, ""},
        {"truncated", R"({"playlists": [{"songs": [{"songPath": "/a")", false, ""},
        {"trailing text", R"({"playlists": []} x)", false, ""},
        {"empty text", "", false, ""},
        {"bad literal", R"({"playlists": [{"isFavorite": tru}]})", false, ""},
        {"bad literal under an unknown key",
         R"({"x": [1, {"y": nul}], "playlists": [{"songs": [{"songPath": "/a"}]}]})", false, ""},
        {"bad number in a song's unknown key",
         R"({"playlists": [{"songs": [{"songPath": "/a", "rating": 1.}]}]})", false, ""},
        {"integers beyond 64 bits are clamped",
         R"({"playlists": [{"songs": [{"songPath": "/a", "playCount": 18446744073709551616,
             "favoriteCount": -99999999999999999999}]}]})",
         true, ":1[/a,0,0,2147483647,-2147483648;]"},
        {"byte order mark", "\xEF\xBB\xBF{\"playlists\": [{\"songs\": [{\"songPath\": \"/b\"}]}]}",
         true, ":1[/b,0,0,0,0;]"},
        {"lone surrogate", R"({"playlists": [{"albumName": "\ud800"}]})", false, ""},
        {"leading zero", R"({"playlists": [{"isFavorite": 01}]})", false, ""},
        {"nested past any stored file", nullptr, false, ""},
        {"raw control character", "{\"playlists\": [{\"albumName\": \"a\nb\"}]}", false, ""},
    };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const Case& c : cases) {
        Library out;
        out.resize(2); // replaced in every case
        std::string error;
        EXPECT_EQ(parseLibraryCache(c.text ? c.text : deep, out, error), c.ok)
            << c.name << ": " << error;
        EXPECT_EQ(error.empty(), c.ok) << c.name;
        std::string dump;
        for (const Playlist& p : out) {
            dump += p.albumName + ":" + std::to_string(p.songTotal) + "[";
            EXPECT_EQ(p.iRadioMode, std::string(c.name) == "booleans and floats for integers");
            for (const Song& s : p.songs)
                dump += s.songPath + "," + std::to_string(int(s.musicType)) + "," +
                        std::to_string(s.isFavorite) + "," + std::to_string(s.playCount) + "," +
                        std::to_string(s.favoriteCount) + ";";
            dump += "]";
        }
        EXPECT_EQ(dump, c.dump) << c.name;
    }
}

TEST(LibraryCache, SaveAndLoad) {
    test::TempDir dir;
    const std::string path = (dir.path() / "musicLibraryCache.json").string();
    test::LogCapture log;
    EXPECT_TRUE(writeLibraryCache(sampleLibrary(), path));
    EXPECT_TRUE(log.has(false, "Successfully saved cache to " + path));
    expectSame(loadLibraryCache(path), sampleLibrary());
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(LibraryCache, DamagedTextsAreRejectedNeverMisread) {
    const std::string text = formatLibraryCache(sampleLibrary());
    Library out;
    std::string error;
    // Every cut short text is malformed.
    for (std::size_t n = 0; n < text.size(); ++n)
        ASSERT_FALSE(parseLibraryCache(std::string_view(text).substr(0, n), out, error)) << n;
    // Changed bytes either still parse or are reported; with sanitizers this checks every read.
    std::mt19937 random(5);
    for (int i = 0; i < 3000; ++i) {
        std::string damaged = text;
        for (int k = 0; k < 3; ++k)
            damaged[random() % damaged.size()] = char(random() % 256);
        error.clear();
        if (!parseLibraryCache(damaged, out, error)) {
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(LibraryCache, LargeFileIsReadWholeWhileItsPagesAreHandedBack) {
    test::TempDir dir;
    const std::string path = (dir.path() / "musicLibraryCache.json").string();
    Library library(40);
    for (std::size_t p = 0; p < library.size(); ++p)
        for (int s = 0; s < 500; ++s)
            library[p].songs.push_back(
                {"/m/" + std::string(300, char('a' + p % 26)) + "/" + std::to_string(s) + ".mp3",
                 s % 2, s, p % 3 == 0 ? 1 : 0, MusicType::Mp3});
    ASSERT_TRUE(writeLibraryCache(library, path));
    ASSERT_GT(fs::file_size(path), 10u << 20); // past several release steps
    expectSame(loadLibraryCache(path), library);
}

TEST(LibraryCache, EmptyLibraryIsNeverWrittenAndFailuresKeepTheOldFile) {
    test::TempDir dir;
    const std::string path = dir.write("musicLibraryCache.json", "old").string();
    test::LogCapture log;
    EXPECT_FALSE(writeLibraryCache({}, path));
    EXPECT_TRUE(log.has(true, "Error: No valid data to save. Aborting file write."));
    EXPECT_EQ(test::readFile(path), "old");

    EXPECT_FALSE(writeLibraryCache(sampleLibrary(), (dir.path() / "no/such.json").string()));
    EXPECT_TRUE(log.has(true, "Error: Unable to open temporary file for writing."));
    // A folder where the cache should be: the rename fails and the temporary file goes.
    std::filesystem::create_directories(dir.path() / "busy" / "musicLibraryCache.json" / "x");
    const std::string busy = (dir.path() / "busy" / "musicLibraryCache.json").string();
    EXPECT_FALSE(writeLibraryCache(sampleLibrary(), busy));
    EXPECT_TRUE(log.hasPrefix(true, "Error: Failed to rename temporary file to cache file. "));
    EXPECT_FALSE(fs::exists(busy + ".temp"));
    // A stale temporary file is simply overwritten.
    dir.write("musicLibraryCache.json.temp", "stale");
    EXPECT_TRUE(writeLibraryCache(sampleLibrary(), path));
    EXPECT_FALSE(fs::exists(path + ".temp"));
    expectSame(loadLibraryCache(path), sampleLibrary());
}

TEST(LibraryCache, LoadFailuresGiveNoPlaylistsAndOneLine) {
    test::TempDir dir;
    const std::string path = (dir.path() / "musicLibraryCache.json").string();
    test::LogCapture log;
    EXPECT_TRUE(loadLibraryCache(path).empty());
    EXPECT_TRUE(log.has(true, "Unable to open file: " + path));
    dir.write(
        "musicLibraryCache.json",
        R"({"playlists": [{"songs": [{"songPath": "/a"}]}, {"songs": [{"playCount": "x"}]}]})");
    EXPECT_TRUE(loadLibraryCache(path).empty());
    EXPECT_TRUE(log.hasPrefix(true, "JSON parsing error: "));
    dir.write("musicLibraryCache.json", "");
    EXPECT_TRUE(loadLibraryCache(path).empty());
    EXPECT_EQ(log.lines.size(), 3u);
}

} // namespace
} // namespace tr

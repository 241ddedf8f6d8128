#include "app/Settings.hpp"
#include "library/FavoriteSteps.hpp"
#include "library/FavoritesFile.hpp"
#include "library/LibraryState.hpp"
#include "library/Recount.hpp"
#include "support/TempDir.hpp"

#include "LogCapture.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tr {
namespace {

std::string entryText(const std::string& path, int count = 1) {
    return R"({"favoriteCount": )" + std::to_string(count) +
           R"(, "plistIndex": 0, "songIndex": 0, "songPath": ")" + path + R"(", "songType": 3})";
}

std::vector<std::string> pathsOf(const FavoritesList& list) {
    std::vector<std::string> out;
    for (const FavoriteEntry& e : list)
        out.push_back(e.songPath);
    return out;
}

TEST(Favorites, LoadingTable) {
    const std::string longPath = "/" + std::string(300, 'p') + ".mp3";
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::vector<std::string> paths; // the list after loading onto {"/had/Old.mp3"}
        std::size_t lines = ok ? 0 : 1;
    } cases[] = {
        {"duplicates in any case",
         R"({"favorites": [)" + entryText("/a/Song.mp3") + "," + entryText("/a/song.MP3") + "," +
             entryText("/HAD/old.mp3") + "]}",
         true,
         {"/had/Old.mp3", "/a/Song.mp3"}},
        {"null", "null", true, {"/had/Old.mp3"}},
        {"no favorites key", "{}", true, {"/had/Old.mp3"}},
        {"favorites null", R"({"favorites": null})", true, {"/had/Old.mp3"}},
        {"long path is cut",
         R"({"favorites": [)" + entryText(longPath) + "]}",
         true,
         {"/had/Old.mp3", longPath.substr(0, 259)}},
        {"malformed", R"({"favorites": [)", false, {"/had/Old.mp3"}},
        // An entry that cannot be read is skipped (one line), the others are taken.
        {"missing key",
         R"({"favorites": [)" + entryText("/a/x.mp3") +
             R"(, {"favoriteCount": 1, "plistIndex": 0, "songPath": "/b.mp3", "songType": 3}]})",
         true,
         {"/had/Old.mp3", "/a/x.mp3"},
         1},
        {"wrong type",
         R"({"favorites": [{"favoriteCount": "1", "plistIndex": 0, "songIndex": 0,
             "songPath": "/b.mp3", "songType": 3}]})",
         true,
         {"/had/Old.mp3"},
         1},
        {"favorites not an array", R"({"favorites": 3})", false, {"/had/Old.mp3"}},
        {"root an array", "[]", false, {"/had/Old.mp3"}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        std::string path = dir.write("favorite.json", c.text).string();
        FavoritesList list{{3, 0, 0, 1, "/had/Old.mp3"}};
        test::LogCapture log;
        EXPECT_EQ(loadFavoritesInto(list, path), c.ok) << c.name;
        EXPECT_EQ(pathsOf(list), c.paths) << c.name;
        EXPECT_EQ(log.lines.size(), c.lines) << c.name;
    }
}

TEST(Favorites, SavedFileReadsBackAndEmptyListIsNull) {
    test::TempDir dir;
    std::string path = (dir.path() / "favorite.json").string();
    ASSERT_TRUE(saveFavoritesTo({}, path));
    EXPECT_EQ(test::readFile(path), "null");

    FavoritesList list{{1, 2, 3, 4, "/m/Bj\xF6rk/J\xF3ga.mid"}, {4, 0, 1, -1, "/m/a.xm"}};
    ASSERT_TRUE(saveFavoritesTo(list, path));
    const std::string start =
        "{\n    \"favorites\": [\n        {\n            \"favoriteCount\": 4,";
    EXPECT_EQ(test::readFile(path).substr(0, start.size()), start);
    FavoritesList back;
    ASSERT_TRUE(loadFavoritesInto(back, path));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].songPath, list[0].songPath);
    EXPECT_EQ(back[0].songType, 1);
    EXPECT_EQ(back[0].songIndex, 2);
    EXPECT_EQ(back[0].plistIndex, 3);
    EXPECT_EQ(back[1].favoriteCount, -1);

    test::LogCapture log;
    EXPECT_FALSE(saveFavoritesTo(list, (dir.path() / "none" / "favorite.json").string()));
    EXPECT_TRUE(log.has(true, "Failed to open " + (dir.path() / "none/favorite.json").string() +
                                  " for writing."));
    EXPECT_FALSE(loadFavoritesInto(back, (dir.path() / "gone.json").string()));
    EXPECT_TRUE(
        log.has(true, "Failed to open " + (dir.path() / "gone.json").string() + " for reading."));
}

Library twoPlaylists() {
    Library library(2);
    library[0].songs = {{"E:\\Music\\Rock\\song.mp3", 0, 0, 0, MusicType::Mp3},
                        {"/m/Rock/other/SONG.mp3", 0, 0, 0, MusicType::Mp3},
                        {"/m/Rock/keep.mid", 1, 0, 6, MusicType::Midi}};
    library[1].songs = {{"/m/Pop/song.mp3", 0, 0, 0, MusicType::Mp3},
                        {"/m/Pop/x.xm", 0, 0, 5, MusicType::Tracker}};
    return library;
}

TEST(Favorites, ApplyMatchesFileNamesOncePerPlaylist) {
    Library library = twoPlaylists();
    test::LogCapture log;
    applyFavorites(library,
                   {{3, 9, 9, 4, "D:\\Old\\Rock\\Song.MP3"}, {0, 0, 0, 2, "/gone/Lost.mp3"}});
    EXPECT_EQ(library[0].songs[0].isFavorite, 1);
    EXPECT_EQ(library[0].songs[0].favoriteCount, 4);
    EXPECT_EQ(library[0].songs[1].isFavorite, 0); // only the first match in a playlist
    EXPECT_EQ(library[1].songs[0].favoriteCount, 4);
    EXPECT_EQ(library[0].songs[2].favoriteCount, 6); // applying never clears
    EXPECT_EQ(log.lines, (std::vector<test::LogLine>{{false, "Could not find song: lost.mp3"}}));

    // Several entries of one name: the last count stays.
    applyFavorites(library, {{3, 0, 0, 2, "/a/SONG.mp3"}, {3, 0, 0, 7, "/b/song.MP3"}});
    EXPECT_EQ(library[0].songs[0].favoriteCount, 7);
    EXPECT_EQ(library[1].songs[0].favoriteCount, 7);
    EXPECT_EQ(library[0].songs[1].favoriteCount, 0);
}

TEST(Favorites, RebuildTakesSongsMarkedFavorite) {
    Library library = twoPlaylists();
    library[0].songs[0].isFavorite = 1;
    library[0].songs[0].favoriteCount = 0;
    library[0].songs[0].songPath = "/" + std::string(300, 'q') + ".mp3";
    library[1].songs[1].musicType = static_cast<MusicType>(8);
    library[1].songs[1].isFavorite = -1;
    FavoritesList list = favoritesFromLibrary(library);
    // x.xm with count 5 is in because isFavorite is not 0; keep.mid by its flag; a song with a
    // count but isFavorite 0 would be left out (songs[1] of playlist 0 has neither).
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].songPath.size(), 259u);
    EXPECT_EQ(list[0].songType, 3);
    EXPECT_EQ(list[1].songType, 1);
    EXPECT_EQ(list[1].songIndex, 2);
    EXPECT_EQ(list[1].favoriteCount, 6);
    EXPECT_EQ(list[2].songType, 0);
    EXPECT_EQ(list[2].plistIndex, 1);

    library[0].songs[2].isFavorite = 0; // count 6 stays, but it is no favourite
    EXPECT_EQ(favoritesFromLibrary(library).size(), 2u);
}

TEST(Favorites, LegacyFile) {
    test::TempDir dir;
    std::string path = dir.write("favoriteMusic.cif",
                                 "3\n1\n2\n  5 extra\n/m/a.mp3\n"     // blanks and tail allowed
                                 "\n\n\n\n/m/b.mid\r\n"               // empty integer lines are 0
                                 "1\n0\n0\n1\n\n"                     // no path: dropped
                                 "x\n0\n0\n1\n/m/bad.mp3\n"           // not a number: skipped
                                 "1\n0\n0\n99999999999\n/m/big.mp3\n" // out of range: skipped
                                 "1\n0\n0\n1\n/m/a.mp3\n"             // no duplicate check
                                 "4\n0\n0\n2\n" +
                                     std::string(300, 'z') + "\n")
                           .string();
    FavoritesList list{{1, 1, 1, 1, "/before.mp3"}};
    test::LogCapture log;
    ASSERT_TRUE(readLegacyFavorites(list, path));
    EXPECT_TRUE(log.has(false, "Favorites loaded from favoriteMusic.cif."));
    ASSERT_EQ(pathsOf(list), (std::vector<std::string>{"/m/a.mp3", "/m/b.mid", "/m/a.mp3",
                                                       std::string(259, 'z')}));
    EXPECT_EQ(list[0].songType, 3);
    EXPECT_EQ(list[0].plistIndex, 2);
    EXPECT_EQ(list[0].favoriteCount, 5);
    EXPECT_EQ(list[1].songType, 0);

    EXPECT_FALSE(readLegacyFavorites(list, (dir.path() / "none.cif").string()));
    EXPECT_TRUE(log.has(true, "Failed to open favoriteMusic.cif for reading."));
    EXPECT_EQ(list.size(), 4u);

    // A FIFO in its place is refused at once, not waited on.
    const std::string fifo = (dir.path() / "fifo.cif").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_FALSE(readLegacyFavorites(list, fifo));
    EXPECT_EQ(list.size(), 4u);
}

TEST(Favorites, CountSteps) {
    struct Case {
        const char* name;
        int isFavorite, count;
        void (*step)(Song&);
        int wantFavorite, wantCount;
    } cases[] = {
        {"up", 0, 0, [](Song& s) { favoriteCountUp(s); }, 1, 1},
        {"display down at 0", 1, 0,
         [](Song& s) { favoriteCountDown(s, StepSource::DisplayControl); }, 1, 0},
        {"display down to 0", 1, 1,
         [](Song& s) { favoriteCountDown(s, StepSource::DisplayControl); }, 0, 0},
        {"display down", 0, 3, [](Song& s) { favoriteCountDown(s, StepSource::DisplayControl); }, 1,
         2},
        {"binding down at 0", 1, 0,
         [](Song& s) { favoriteCountDown(s, StepSource::ActionBinding); }, 0, 0},
        {"binding down", 0, 2, [](Song& s) { favoriteCountDown(s, StepSource::ActionBinding); }, 0,
         1},
        {"set 0", 1, 4, [](Song& s) { setFavoriteCount(s, 0); }, 0, 0},
        {"set 10", 0, 0, [](Song& s) { setFavoriteCount(s, 10); }, 1, 10},
        {"up saturates", 1, INT32_MAX, [](Song& s) { favoriteCountUp(s); }, 1, INT32_MAX},
    };
    for (const Case& c : cases) {
        Song song{"/a.mp3", c.isFavorite, 0, c.count, MusicType::Mp3};
        c.step(song);
        EXPECT_EQ(song.isFavorite, c.wantFavorite) << c.name;
        EXPECT_EQ(song.favoriteCount, c.wantCount) << c.name;
    }

    int32_t favorite = 1, count = 0;
    stationFavoriteCountDown(favorite, count);
    EXPECT_EQ(favorite, 0);
    EXPECT_EQ(count, -1);
    stationFavoriteCountUp(favorite, count);
    EXPECT_EQ(favorite, 1);
    EXPECT_EQ(count, 0);

    Playlist playlist;
    favoriteCountDown(playlist);
    EXPECT_EQ(playlist.favoriteCount, -1);
    favoriteCountUp(playlist);
    EXPECT_EQ(playlist.isFavorite, 1);
    playlistCountDownOnly(playlist);
    EXPECT_EQ(playlist.isFavorite, 1);
    EXPECT_EQ(playlist.favoriteCount, -1);

    Library library = twoPlaylists();
    EXPECT_EQ(songAt(library, 1, 1), &library[1].songs[1]);
    EXPECT_EQ(songAt(library, 1, 2), nullptr);
    EXPECT_EQ(songAt(library, -1, 0), nullptr);
    EXPECT_EQ(playlistAt(library, 2), nullptr);
    Library empty;
    EXPECT_EQ(songAt(empty, 0, 0), nullptr);
}

TEST(Favorites, ClearingKeepsPlayCountsAndRadioMode) {
    struct {
        LibraryState library;
        MusicSettings settings;
    } app;
    app.library.playlists = twoPlaylists();
    app.library.playlists[0].iRadioMode = 1;
    app.library.playlists[0].favoriteCount = 3;
    app.library.playlists[0].songs[2].playCount = 8;
    app.library.favorites = {{1, 0, 0, 1, "/x.mid"}};
    recountLibrary(app.library, app.settings);
    clearLibraryFavorites(app.library);
    EXPECT_EQ(app.library.counts.favoriteSongCount, 0);
    EXPECT_TRUE(app.library.favorites.empty());
    EXPECT_EQ(app.library.playlists[0].favoriteCount, 0);
    EXPECT_EQ(app.library.playlists[0].iRadioMode, 1);
    EXPECT_EQ(app.library.playlists[0].songs[2].isFavorite, 0);
    EXPECT_EQ(app.library.playlists[0].songs[2].playCount, 8);
    EXPECT_EQ(countLibrary(app.library.playlists).favoriteSongCount, 0);
}

} // namespace
} // namespace tr

#include "library/Scan.hpp"
#include "library/FavoritesFile.hpp"
#include "support/TempDir.hpp"

#include "LogCapture.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace tr {
namespace {

namespace fs = std::filesystem;

const char* kFavoriteText = R"({"favorites": [{"favoriteCount": 2, "plistIndex": 0,
    "songIndex": 0, "songPath": "/old/Rock/x.mp3", "songType": 3}]})";

// Playlist name -> its songs as "relative path:type", sorted (listing order is the file
// system's, so the comparison ignores it).
std::map<std::string, std::vector<std::string>> summary(const Library& library,
                                                        const std::string& root) {
    std::map<std::string, std::vector<std::string>> out;
    for (const Playlist& playlist : library) {
        EXPECT_EQ(playlist.songTotal, int32_t(playlist.songs.size()));
        EXPECT_EQ(playlist.iRadioMode + playlist.favoriteCount + playlist.isFavorite, 0);
        auto& songs = out[playlist.albumName];
        for (const Song& song : playlist.songs) {
            EXPECT_EQ(song.songPath.rfind(root + "/", 0), 0u) << song.songPath;
            EXPECT_EQ(song.playCount + song.favoriteCount + song.isFavorite, 0);
            songs.push_back(song.songPath.substr(root.size() + 1) + ":" +
                            std::to_string(int(song.musicType)));
        }
        std::sort(songs.begin(), songs.end());
    }
    return out;
}

TEST(Scan, FolderTreesBecomePlaylists) {
    using Summary = std::map<std::string, std::vector<std::string>>;
    struct Case {
        const char* name;
        std::vector<std::string> files;
        Summary expected;
    } cases[] = {
        {"loose files only", {"a.mp3", "b.mid"}, {}},
        {"nested folders join the top folder",
         {"Rock/A/x.mp3", "Rock/B/y.MID", "Jazz/z.xm"},
         {{"Jazz", {"Jazz/z.xm:2"}}, {"Rock", {"Rock/A/x.mp3:1", "Rock/B/y.MID:0"}}}},
        {"no song types", {"Wav/a.wav", "Wav/deep/b.ogg"}, {}},
        {"extensions by last dot, lower-cased",
         {"Mix/Song.FLAC", "Mix/readme.txt", "Mix/.mid", "Mix/x.mid.txt", "Mix/a.b.IT",
          "Mix/favorite.json"},
         {{"Mix", {"Mix/Song.FLAC:1", "Mix/a.b.IT:2"}}}},
        {"bytes that are not UTF-8",
         {"Bj\xF6rk/J\xF3ga.mp3"},
         {{"Bj\xF6rk", {"Bj\xF6rk/J\xF3ga.mp3:1"}}}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        for (const std::string& file : c.files)
            dir.write(file, file == "Mix/favorite.json" ? kFavoriteText : "x");
        FavoritesList favorites;
        Library library = scanMusicFolder(dir.str(), favorites);
        EXPECT_EQ(summary(library, dir.str()), c.expected) << c.name;
    }
}

TEST(Scan, FavoritesFilesAnywhereAreImportedByExactName) {
    test::TempDir dir;
    dir.write("favorite.json", kFavoriteText); // directly in the root
    dir.write("Pop/deep/favorite.json",
              R"({"favorites": [{"favoriteCount": 1, "plistIndex": 0, "songIndex": 0,
                  "songPath": "/old/Pop/y.mp3", "songType": 3}]})");
    dir.write("Pop/Favorite.json", R"({"favorites": [{"favoriteCount": 1, "plistIndex": 0,
        "songIndex": 0, "songPath": "/no/capital.mp3", "songType": 3}]})");
    dir.write("Pop/x/favorite.JSON", R"({"favorites": [{"favoriteCount": 1, "plistIndex": 0,
        "songIndex": 0, "songPath": "/no/upper.mp3", "songType": 3}]})");
    dir.write("Pop/y.mp3", "x");
    FavoritesList favorites;
    Library library = scanMusicFolder(dir.str(), favorites);
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0].songs.size(), 1u);
    std::vector<std::string> paths;
    for (const FavoriteEntry& e : favorites)
        paths.push_back(e.songPath);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/old/Pop/y.mp3", "/old/Rock/x.mp3"}));
}

TEST(Scan, LinksAreFollowedAndEveryFolderIsWalkedOnce) {
    test::TempDir dir;
    const fs::path root = dir.path() / "music";
    dir.write("music/Rock/a.mp3", "x");
    fs::create_directory_symlink(root / "Rock", root / "Rock" / "loop"); // back up the tree
    // An album folder on another disk, linked into the registered folder.
    dir.write("disk2/Album/deep/c.xm", "x");
    fs::create_directory_symlink(dir.path() / "disk2" / "Album", root / "Linked");
    fs::create_directory_symlink(dir.path() / "disk2" / "Album" / "deep",
                                 root / "Rock" / "again"); // a folder walked already
    dir.write("outside/b.mid", "x");
    fs::create_symlink(dir.path() / "outside" / "b.mid", root / "Rock" / "link.mid");
    fs::create_symlink(dir.path() / "missing.mp3", root / "Rock" / "dangling.mp3");
    test::LogCapture log;
    FavoritesList favorites;
    auto found = summary(scanMusicFolder(root.string(), favorites), root.string());
    // Which of two links to one folder is walked follows the listing order.
    std::vector<std::string> deep = found["Linked"];
    for (const std::string& song : found["Rock"])
        if (song.find("c.xm") != std::string::npos)
            deep.push_back(song);
    EXPECT_EQ(deep.size(), 1u);
    std::erase_if(found["Rock"], [](const std::string& s) { return s.ends_with("c.xm:2"); });
    EXPECT_EQ(found["Rock"], (std::vector<std::string>{"Rock/a.mp3:1", "Rock/link.mid:0"}));
    // One line for the loop and one for the second link.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(log.hasPrefix(true, "Skipping folder " + (root / "Rock" / "loop").string() + ":"));
}

TEST(Scan, MissingOrFileRootIsReportedAndGivesNothing) {
    test::TempDir dir;
    dir.write("file", "x");
    for (std::string root : {(dir.path() / "none").string(), (dir.path() / "file").string()}) {
        test::LogCapture log;
        FavoritesList favorites;
        EXPECT_TRUE(scanMusicFolder(root, favorites).empty());
        EXPECT_TRUE(log.has(true, "Directory does not exist or is not a directory: " + root));
    }
}

TEST(Scan, SeveralRootsJoinInListOrder) {
    test::TempDir dir;
    dir.write("one/Rock/a.mp3", "x");
    dir.write("two/Rock/c.mid", "x");
    test::LogCapture log;
    FavoritesList favorites;
    Library library =
        scanMusicFolders({(dir.path() / "one").string(), (dir.path() / "missing").string(),
                          (dir.path() / "two").string() + "/"},
                         favorites);
    // Two registered folders that hold folders of the same name give two playlists.
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0].songs[0].songPath, (dir.path() / "one/Rock/a.mp3").string());
    EXPECT_EQ(library[1].songs[0].songPath, (dir.path() / "two/Rock/c.mid").string());
    EXPECT_EQ(log.lines.size(), 1u);
}

} // namespace
} // namespace tr

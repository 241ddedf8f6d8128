// The files the game reads (the library, the favourites, the folders, the soundfont folder),
// the merge of the game's favourites, and the running marker.

#include "companion/Sync.hpp"
#include "app/App.hpp"
#include "audio/PlayerFixture.hpp"
#include "companion/Lifecycle.hpp"
#include "library/Lifecycle.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

struct Game {
    TempDir folder;
    RecordingUi ui;
    App app{ui, folder.str(), 5u};
    CapturedLog log;

    Game() {
        app.paths.dataFolder = folder.str();
        app.paths.tarrowmerePath = folder.str();
        app.paths.soundFontDirectoryPath = "/fonts/General MIDI";
        app.settings.directoryPaths = {"/music/Rock", "/music/Chip tunes"};
        Playlist rock;
        rock.albumName = "Rock";
        rock.iRadioMode = 1;
        rock.favoriteCount = 2;
        rock.isFavorite = 1;
        rock.songs = {{"/music/Rock/Song One.mp3", 1, 4, 3, MusicType::Mp3},
                      {"/music/Rock/odd\nname.mid", 0, 1, 0, MusicType::Midi}};
        Playlist empty;
        empty.albumName = "Empty";
        Playlist chip;
        chip.albumName = "Chip tunes";
        chip.songs = {{"/music/Chip tunes/tune.xm", 0, 0, 0, MusicType::Tracker},
                      {"/music/Chip tunes/other.it", 1, 0, 1, MusicType::Tracker}};
        app.library.playlists = {rock, empty, chip};
        recountLibrary(app);
    }
    std::string file(const char* name) const { return readFile(folder.path() / name); }
    Song& song(size_t playlist, size_t index) {
        return app.library.playlists[playlist].songs[index];
    }
};

TEST(SyncFiles, TheFourFilesLineByLine) {
    Game g;
    syncCompanionFiles(g.app);
    EXPECT_EQ(g.file("MusicLibraryCache.txt"), "Rock\n1\n2\n1\n2\n"
                                               "/music/Rock/Song One.mp3\n1\n4\n3\n1\n"
                                               "/music/Rock/odd?name.mid\n0\n1\n0\n0\n"
                                               "Empty\n0\n0\n0\n0\n"
                                               "Chip tunes\n0\n0\n0\n2\n"
                                               "/music/Chip tunes/tune.xm\n0\n0\n0\n2\n"
                                               "/music/Chip tunes/other.it\n1\n0\n1\n2\n");
    // The favourites list as the library holds it: type, song, playlist, count, the path with
    // its spaces to the end of the line.
    EXPECT_EQ(g.file("SongFavs.txt"), "3 0 0 3 /music/Rock/Song One.mp3\n"
                                      "4 1 2 1 /music/Chip tunes/other.it\n");
    EXPECT_EQ(g.file("MusicPaths.txt"), "/music/Rock\n/music/Chip tunes\n");
    EXPECT_EQ(g.file("SoundFontsPath.Txt"), "/fonts/General MIDI\n");
    EXPECT_FALSE(fs::exists(g.folder.path() / "SoundFontsPath.txt"));
}

TEST(SyncFiles, NoFolderGivesAnEmptyFileAndNoGameFolderWritesNothing) {
    Game g;
    g.app.settings.directoryPaths.clear();
    syncCompanionFiles(g.app);
    ASSERT_TRUE(fs::exists(g.folder.path() / "MusicPaths.txt"));
    EXPECT_EQ(g.file("MusicPaths.txt"), "");

    Game none;
    none.app.paths.tarrowmerePath.clear();
    syncCompanionFiles(none.app);
    mergeCompanionFavorites(none.app);
    EXPECT_TRUE(fs::is_empty(none.folder.path()));
}

TEST(SyncFiles, AFileThatCannotBeWrittenLeavesTheOthers) {
    Game g;
    fs::create_directory(g.folder.path() / "MusicPaths.txt"); // a folder in the file's place
    syncCompanionFiles(g.app);
    EXPECT_FALSE(g.file("MusicLibraryCache.txt").empty());
    EXPECT_FALSE(g.file("SoundFontsPath.Txt").empty());
}

TEST(CompanionFavorites, ReadingStopsAtTheFirstIncompleteEntry) {
    const FavoritesList entries = parseCompanionFavorites("3 0 0 3 /a b/c d.mp3\r\n"
                                                          "\n"
                                                          "1 -2 +3 4\t/x.mid\n"
                                                          "1 2 3 /no count.mid\n"
                                                          "1 2 3 4 /after.mid\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].songPath, "/a b/c d.mp3");
    EXPECT_EQ(entries[0].favoriteCount, 3);
    EXPECT_EQ(entries[1].songIndex, -2);
    EXPECT_EQ(entries[1].plistIndex, 3);
    EXPECT_EQ(entries[1].songPath, "/x.mid");
    EXPECT_EQ(parseCompanionFavorites("1 2 3 4 " + std::string(300, 'p'))[0].songPath.size(),
              kFavoritePathLimit);
    EXPECT_TRUE(parseCompanionFavorites("1 2 3 99999999999 /big.mid\n").empty());
}

TEST(CompanionFavorites, MergeKeepsTheLargerCountAndIgnoresSongsOutsideTheLibrary) {
    Game g;
    g.folder.write("SongFavs.txt", "3 0 0 1 /music/Rock/Song One.mp3\n"   // player has 3
                                   "4 0 2 8 /music/Chip tunes/tune.xm\n"  // new favourite
                                   "4 1 2 7 /music/Chip tunes/other.it\n" // player has 1
                                   "1 0 0 5 /elsewhere/gone.mid\n");
    mergeCompanionFavorites(g.app);
    EXPECT_EQ(g.song(0, 0).favoriteCount, 3);
    EXPECT_EQ(g.song(2, 0).isFavorite, 1);
    EXPECT_EQ(g.song(2, 0).favoriteCount, 8);
    EXPECT_EQ(g.song(2, 1).favoriteCount, 7);
    EXPECT_EQ(g.app.library.counts.favoriteSongCount, 3);
    EXPECT_EQ(g.log.count("gone.mid"), 0); // never looked for

    // A sync takes the game's changes in before it writes the file again.
    g.folder.write("SongFavs.txt", "2 1 0 4 /music/Rock/odd?name.mid\n"
                                   "3 0 0 9 /music/Rock/Song One.mp3\n");
    syncCompanionFiles(g.app);
    EXPECT_EQ(g.song(0, 0).favoriteCount, 9);
    EXPECT_EQ(g.file("SongFavs.txt"), "3 0 0 9 /music/Rock/Song One.mp3\n"
                                      "4 0 2 8 /music/Chip tunes/tune.xm\n"
                                      "4 1 2 7 /music/Chip tunes/other.it\n");
    EXPECT_NE(g.file("MusicLibraryCache.txt").find("/music/Rock/Song One.mp3\n1\n4\n9\n"),
              std::string::npos);

    // A count the player lowers since is not raised again by its own file.
    g.song(0, 0).favoriteCount = 2;
    syncCompanionFiles(g.app);
    EXPECT_EQ(g.song(0, 0).favoriteCount, 2);

    // A FIFO in place of the game's file is refused at once, not waited on.
    const std::string favs = (g.folder.path() / "SongFavs.txt").string();
    std::filesystem::remove(favs);
    ASSERT_EQ(::mkfifo(favs.c_str(), 0644), 0);
    mergeCompanionFavorites(g.app);
    EXPECT_EQ(g.song(0, 0).favoriteCount, 2);
    EXPECT_EQ(g.log.count("not a regular file"), 1);
}

TEST(RunningMarker, ExactlyTheWordAndItsDiagnostics) {
    Game g;
    const std::string path = g.folder.str() + "/MusicRunning.txt";
    writeRunningMarker(g.app, "yes");
    EXPECT_EQ(g.file("MusicRunning.txt"), "yes");
    writeRunningMarker(g.app, "no");
    EXPECT_EQ(g.file("MusicRunning.txt"), "no");
    EXPECT_EQ(g.log.lines(), (std::vector<std::string>{
                                 "Trying to write to: " + path, "File written successfully.",
                                 "Trying to write to: " + path, "File written successfully."}));
    g.log.clear();
    g.app.paths.tarrowmerePath = g.folder.str() + "/missing";
    writeRunningMarker(g.app, "yes");
    EXPECT_EQ(g.log.count("Failed to open " + g.app.paths.tarrowmerePath +
                          "/MusicRunning.txt for writing."),
              1);
}

} // namespace
} // namespace tr::test

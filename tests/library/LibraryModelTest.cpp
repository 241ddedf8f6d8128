#include "app/Settings.hpp"
#include "common/NameTable.hpp"
#include "library/Library.hpp"
#include "library/LibraryState.hpp"
#include "library/Recount.hpp"

#include <gtest/gtest.h>

namespace tr {
namespace {

TEST(LibraryModel, ExtensionTable) {
    struct Case {
        const char* extension;
        std::optional<MusicType> type;
    } cases[] = {
        {".mid", MusicType::Midi},    {".midi", MusicType::Midi},   {".mp3", MusicType::Mp3},
        {".m4a", MusicType::Mp3},     {".flac", MusicType::Mp3},    {".mod", MusicType::Tracker},
        {".xm", MusicType::Tracker},  {".s3m", MusicType::Tracker}, {".it", MusicType::Tracker},
        {".mtm", MusicType::Tracker}, {".MP3", std::nullopt},       {"mp3", std::nullopt},
        {".wav", std::nullopt},       {".ogg", std::nullopt},       {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(musicTypeForExtension(c.extension), c.type) << c.extension;
}

TEST(LibraryModel, SongTitles) {
    struct Case {
        const char* path;
        std::size_t capacity;
        std::string title;
    } cases[] = {
        {"C:\\Music\\my_songName.mid", 256, "My Song Name"},
        {"a\\b\\Track_01.it", 256, "Track 01"},
        {"/music/rock/Track_01.it", 256, "Track 01"},
        {"noDot", 256, ""},
        {"/x/.mid", 256, ""},
        {"x.y.mid", 256, "X.y"},
        {"a__b.mp3", 256, "A _b"},
        {"_x.mp3", 256, "_x"},
        {"ABC.mod", 256, "A B C"},
        {"dir.d/file", 256, ""},
        {"/root/", 256, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(songTitleFromPath(c.path, c.capacity), c.title) << c.path;

    const std::string longName = std::string(300, 'a') + ".mp3";
    EXPECT_EQ(songTitleFromPath(longName, 256), "A" + std::string(252, 'a'));
    EXPECT_EQ(songTitleFromPath(longName, 255).size(), 252u);
    // A space-and-capital step at the mark passes it by one, still leaving room for the end.
    const std::string capitals = std::string(252, 'a') + "BC.mp3";
    EXPECT_EQ(songTitleFromPath(capitals, 256), "A" + std::string(251, 'a') + " B");
}

TEST(LibraryModel, NameTableGrowsAndFindsEveryName) {
    NameTable table;
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(table.insert("name " + std::to_string(i)), std::make_pair(uint32_t(i), true));
    EXPECT_EQ(table.insert("name 7"), std::make_pair(7u, false));
    EXPECT_EQ(table.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(table.find("name " + std::to_string(i)), uint32_t(i));
    EXPECT_EQ(table.find("name 1000"), NameTable::npos);
    EXPECT_EQ(table.find(""), NameTable::npos);
}

Library sampleLibrary() {
    Library library(2);
    library[0].songs = {{"/m/a/1.mid", 0, 0, 2, MusicType::Midi},
                        {"/m/a/2.mp3", 1, 0, 0, MusicType::Mp3},
                        {"/m/a/3.xm", 0, 4, 1, MusicType::Tracker}};
    library[1].songs = {{"/m/b/4.mp3", 0, 0, 0, MusicType::Mp3},
                        {"/m/b/odd", 0, 0, 7, static_cast<MusicType>(9)}};
    return library;
}

TEST(LibraryModel, CountsFollowTypesAndFavoriteCounts) {
    LibraryCounts c = countLibrary(sampleLibrary());
    EXPECT_EQ(c.songCount, 5);
    EXPECT_EQ(c.playlistCount, 2);
    EXPECT_EQ(c.playableSongCount, 4);
    EXPECT_EQ(c.midiSongCount, 1);
    EXPECT_EQ(c.mp3SongCount, 2);
    EXPECT_EQ(c.trackerSongCount, 1);
    // favoriteCount decides, not isFavorite; the odd type's song counts too.
    EXPECT_EQ(c.favoriteSongCount, 3);
}

TEST(LibraryModel, RecountClearsOnlyTheWeightsOfEmptyKinds) {
    LibraryState library;
    MusicSettings settings;
    library.playlists.resize(1);
    library.playlists[0].songs = {{"/m/a/1.mp3", 0, 0, 0, MusicType::Mp3}};
    library.counts.internetStationCount = 3;
    settings.rawFav = settings.rawMIDI = settings.rawMP3 = settings.rawTracker = 40;
    settings.rawRadio = 40;
    recountLibrary(library, settings);
    EXPECT_EQ(settings.rawFav, 0);
    EXPECT_EQ(settings.rawMIDI, 0);
    EXPECT_EQ(settings.rawTracker, 0);
    EXPECT_EQ(settings.rawMP3, 40);
    EXPECT_EQ(settings.rawRadio, 40);
    EXPECT_EQ(library.counts.internetStationCount, 3);
    EXPECT_EQ(library.counts.playableSongCount, 1);

    library.counts.internetStationCount = 0;
    library.playlists.clear();
    recountLibrary(library, settings);
    EXPECT_EQ(settings.rawMP3, 0);
    EXPECT_EQ(settings.rawRadio, 0);
    EXPECT_EQ(library.counts.playableSongCount, 0);
    EXPECT_EQ(library.counts.songCount, 0);
}

} // namespace
} // namespace tr

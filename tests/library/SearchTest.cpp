// The local song search: title, path and path-component rules.

#include "stations/StationsFixture.hpp"

#include "library/Lifecycle.hpp"
#include "library/Search.hpp"

namespace tr::test {
namespace {

class SearchTest : public StationsFixture {
protected:
    void setLibrary(const std::vector<std::vector<std::string>>& paths) {
        Library library;
        for (const auto& songs : paths) {
            Playlist p;
            for (const std::string& path : songs) {
                Song s;
                s.songPath = path;
                p.songs.push_back(s);
            }
            p.songTotal = int32_t(p.songs.size());
            library.push_back(std::move(p));
        }
        app->library.playlists = std::move(library);
    }
};

TEST_F(SearchTest, MatchesByTitlePathAndComponent) {
    struct Case {
        const char* path;
        const char* query;
        bool match;
    };
    const Case cases[] = {
        {"/music/Old_Hits/track.mp3", "old hits", true},    // component with "_" as a space
        {"/music/Old_Hits/track.mp3", "old_hits", true},    // path
        {"/music/Old_Hits/track.mp3", "OLD_HITS/TR", true}, // path, any case
        {"/music/Old_Hits/track.mp3", "hits/track", true},
        {"/music/Old_Hits/track.mp3", "old hits/track", false}, // no rule spans a component
        {"/music/Old_Hits/track.mp3", "hits tr", false},
        {"/x/my_songName.mid", "song name", true}, // title "My Song Name"
        {"/x/my_songName.mid", "my song", true},   // title and component
        {"/x/my_songName.mid", "songname", true},  // path
        {"/x/my_songName.mid", "names", false},
        {"D:\\Old_Hits\\track.mp3", "old hits", true}, // either separator
        {"/a/b.mid", "", true},                        // an empty text matches every song
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " ~ " + c.query);
        setLibrary({{"/unrelated/zzz.mid"}, {c.path}});
        rebuildStationSearchNames(*app);
        std::vector<SongRef> found = findSongs(*app, c.query);
        if (std::string(c.query).empty())
            EXPECT_EQ(found.size(), 2u);
        else if (c.match)
            EXPECT_EQ(found, (std::vector<SongRef>{{1, 0}}));
        else
            EXPECT_TRUE(found.empty());
    }
}

TEST_F(SearchTest, ResultsFollowLibraryOrderAndARebuildWithoutReindexing) {
    setLibrary({{"/m/Rock/a.mp3", "/m/Rock/b.mid", "/m/Jazz/c.mid"}, {"/m/rock_80s/d.xm"}});
    rebuildStationSearchNames(*app);
    searchSongs(*app, "rock");
    EXPECT_EQ(songSearchResults(*app), (std::vector<SongRef>{{0, 0}, {0, 1}, {1, 0}}));

    // A rebuild that did not reindex: the search still answers for the new library.
    setLibrary({{"/n/Blues/x.mp3"}, {"/n/Rock/y.mp3", "/n/Pop/z.mp3"}});
    searchSongs(*app, "rock");
    EXPECT_EQ(songSearchResults(*app), (std::vector<SongRef>{{1, 0}}));
    searchSongs(*app, "jazz");
    EXPECT_TRUE(songSearchResults(*app).empty());
    // The same shape and path lengths, other names.
    setLibrary({{"/n/Jazzy/x.mp3"}, {"/n/Rock/y.mp3", "/n/Pop/z.mp3"}});
    searchSongs(*app, "jazz");
    EXPECT_EQ(songSearchResults(*app), (std::vector<SongRef>{{0, 0}}));
}

} // namespace
} // namespace tr::test

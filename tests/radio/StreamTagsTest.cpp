// The four display texts read from a station stream's tags.

#include "radio/StreamTags.hpp"

#include "RadioFixture.hpp"

namespace tr::test {
namespace {

using StreamTagsTest = RadioTest;

TEST_F(StreamTagsTest, TextsFromHeadersAndMetadata) {
    InternetStation tagged;
    tagged.tags = {"rock", "pop"};
    app.radio.internetStations = {InternetStation{}, tagged};

    struct Case {
        const char* what;
        StreamTags tags;
        bool skipStationTags;
        int stationIndex;
        StreamTexts expected;
    };
    const std::string longText(300, 'd');
    const std::vector<Case> cases = {
        {"title with its quotes",
         {{}, {}, "StreamTitle='Artist - Song';StreamUrl='';"},
         false,
         0,
         {"Unknown Station", "'Artist - Song'", "", ""}},
        {"empty title keeps the quotes",
         {{}, {}, "StreamTitle='';"},
         false,
         0,
         {"Unknown Station", "''", "", ""}},
        {"title without a semicolon",
         {{}, {}, "StreamTitle=Plain"},
         false,
         0,
         {"Unknown Station", "Plain", "", ""}},
        {"only the ICY headers count",
         {{"icy-name: ICY", "icy-genre:jazz"},
          {"HTTP/1.0 200 OK", "icy-name: HTTP", "icy-description: d"},
          ""},
         false,
         0,
         {" ICY", "Unknown Song", "", "jazz"}},
        {"HTTP headers without ICY headers",
         {{}, {"HTTP/1.0 200 OK", "icy-name: Radio X: Live", "Icy-Genre: no", "icy-genre: a"}, ""},
         false,
         0,
         {" Radio X: Live", "Unknown Song", "", " a"}},
        {"the station's tags win over icy-genre",
         {{"icy-genre: jazz"}, {}, ""},
         false,
         1,
         {"Unknown Station", "Unknown Song", "", "rock > pop"}},
        {"testing keeps the header's genre",
         {{"icy-genre: jazz"}, {}, ""},
         true,
         1,
         {"Unknown Station", "Unknown Song", "", " jazz"}},
        {"an index outside the list",
         {{"icy-genre: jazz"}, {}, ""},
         false,
         5,
         {"Unknown Station", "Unknown Song", "", " jazz"}},
        {"long values are cut",
         {{"icy-description:" + longText, "icy-name:" + longText}, {}, "StreamTitle=" + longText},
         false,
         0,
         {std::string(127, 'd'), std::string(127, 'd'), std::string(255, 'd'), ""}},
        {"no tags at all", {}, false, 0, {"Unknown Station", "Unknown Song", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.stations.player.internetStationIndex = c.stationIndex;
        const StreamTexts t = streamTextsFrom(app, c.tags, c.skipStationTags);
        EXPECT_EQ(t.stationName, c.expected.stationName);
        EXPECT_EQ(t.songTitle, c.expected.songTitle);
        EXPECT_EQ(t.description, c.expected.description);
        EXPECT_EQ(t.genre, c.expected.genre);
    }
}

TEST_F(StreamTagsTest, SearchResultsTakeTheTagsOfTheNewestRecentStation) {
    InternetStation listed;
    listed.tags = {"list"};
    app.radio.internetStations = {listed};
    DirectoryStation recent;
    recent.tags = {"news", "talk"};
    app.radio.recentStations = {recent};
    app.stations.player.searchResultsMode = true;
    EXPECT_EQ(streamTextsFrom(app, {}, false).genre, "news > talk");
    app.radio.recentStations.clear();
    EXPECT_EQ(streamTextsFrom(app, {}, false).genre, "list");
}

TEST_F(StreamTagsTest, TimerRefreshOnlyWhileAStationPlays) {
    const StreamTags tags{{"icy-name:Night FM"}, {}, "StreamTitle='Now';"};
    app.radio.songTitle = "local song";
    refreshStationTags(app, tags);
    EXPECT_EQ(app.radio.songTitle, "local song");
    EXPECT_FALSE(app.display.displayRefreshRequested);

    app.stations.player.pickIsStation = true;
    refreshStationTags(app, tags);
    EXPECT_EQ(app.radio.stationName, "Night FM");
    EXPECT_EQ(app.radio.songTitle, "'Now'");
    EXPECT_EQ(app.radio.windowStationName, "Night FM");
    EXPECT_TRUE(app.display.displayRefreshRequested);

    // A stream that stopped sending a field loses it at the next refresh.
    refreshStationTags(app, StreamTags{});
    EXPECT_EQ(app.radio.stationName, "Unknown Station");
    EXPECT_EQ(app.radio.songTitle, "Unknown Song");
}

} // namespace
} // namespace tr::test

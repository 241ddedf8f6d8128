// Playlist addresses, adding stations, testing addresses and repairing a broken station, with
// real transfers: playlists and directory answers from the fake directory, station streams from
// the local stream server.

#include "radio/AddStation.hpp"
#include "radio/Directory.hpp"
#include "radio/Lifecycle.hpp"
#include "radio/Playlist.hpp"
#include "radio/StationLists.hpp"
#include "radio/StationTest.hpp"
#include "stations/Lifecycle.hpp"
#include "support/StreamServer.hpp"

#include "RadioFixture.hpp"

#include <gmock/gmock.h>

namespace tr::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

DirectoryAnswer text(const std::string& body) {
    return {200, "audio/x-mpegurl", body, false};
}

class StationStreamTest : public RadioTest {
protected:
    StationStreamTest() {
        streams.route("/one", stationThatOpens("One FM"));
        streams.route("/two", stationThatOpens("Two FM"));
        streams.route("/nameless", stationThatOpens(""));
        streams.route("/page", reply("HTTP/1.0 200 OK", {"Content-Type: text/html"}, "<html/>"));
    }
    std::string file(const std::string& path) const { return directory.baseUrl() + path; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : app.radio.internetStations)
            out.push_back(s.name);
        return out;
    }
    void setResults(std::vector<DirectoryStation> results) {
        std::lock_guard lock(app.radio.resultsLock);
        app.radio.directoryResults = std::move(results);
    }

    StreamServer streams;
};

TEST(PlaylistText, StreamAddressesOfPlsAndM3u) {
    struct Case {
        const char* what;
        bool pls;
        std::string text;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"PLS with CRLF and a BOM",
         true,
         "\xEF\xBB\xBF[playlist]\r\nFile1=http://a/1\r\nTitle1=x\r\nFile2=http://a/2?x=1\r\n"
         "NumberOfEntries=2\r\n",
         {"http://a/1", "http://a/2?x=1"}},
        {"PLS without File lines", true, "[playlist]\nNumberOfEntries=0\n", {}},
        {"PLS value after the first =",
         true,
         "File1=http://a/?a=b\nfile2=http://lower\n",
         {"http://a/?a=b"}},
        {"M3U skips comments and empty lines",
         false,
         "#EXTM3U\n\n#EXTINF:-1,Radio\r\nhttp://a/1\r\n\r\nhttp://a/2",
         {"http://a/1", "http://a/2"}},
        {"M3U with a BOM", false, "\xEF\xBB\xBFhttp://a/1\n", {"http://a/1"}},
        {"PLS with bare CR line ends",
         true,
         "[playlist]\rFile1=http://a/1\rTitle1=x\r\rFile2=http://a/2\r",
         {"http://a/1", "http://a/2"}},
        {"M3U with bare CR line ends",
         false,
         "#EXTM3U\r#EXTINF:-1,R\rhttp://a/1\r",
         {"http://a/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pls ? parsePlsPlaylist(c.text) : parseM3uPlaylist(c.text), c.entries);
    }
}

TEST_F(StationStreamTest, PlaylistAddressesAreDownloadedOthersStandAsThey) {
    directory.answer("/radio.pls", text("[playlist]\nFile1=http://a/1\n"));
    directory.answer("/radio.m3u", text("#EXTM3U\nhttp://a/2\n"));
    directory.answer("/listen.m3u8", text("http://a/3\n"));
    EXPECT_THAT(resolvePlaylistUrl(app, file("/radio.pls")), ElementsAre("http://a/1"));
    EXPECT_THAT(resolvePlaylistUrl(app, file("/radio.m3u")), ElementsAre("http://a/2"));
    EXPECT_THAT(resolvePlaylistUrl(app, file("/listen.m3u8")), ElementsAre("http://a/3"));
    EXPECT_THAT(resolvePlaylistUrl(app, file("/radio.PLS")), ElementsAre(file("/radio.PLS")));
    EXPECT_EQ(directory.requests().size(), 3u); // the last one was not downloaded

    // An error page is no playlist.
    EXPECT_THAT(resolvePlaylistUrl(app, file("/missing.pls")), IsEmpty());
    EXPECT_EQ(log.errorsStartingWith("curl_easy_perform() failed: "), 1);
    EXPECT_EQ(resolveStreamAddress(app, file("/missing.pls")), file("/missing.pls"));
}

TEST_F(StationStreamTest, TypedPlaylistAddressAddsEachStreamUnderItsOwnName) {
    app.radio.internetStations = {InternetStation{}};
    app.radio.internetStations[0].name = "Old";
    app.radio.internetStations[0].url = streams.url("/two");
    directory.answer("/three.pls",
                     text("[playlist]\nFile1=" + streams.url("/one") +
                          "\nFile2=" + streams.url("/nameless") + "\nFile3=" + streams.url("/two") +
                          "\nFile4=" + streams.url("/page") + "\n"));

    EXPECT_EQ(addStationByUrl(app, file("/three.pls")), 2);
    EXPECT_THAT(names(), ElementsAre("Old", "One FM", "Unknown Station"));
    EXPECT_EQ(app.radio.internetStations[1].url, streams.url("/one"));
    EXPECT_TRUE(app.radio.internetStations[1].isValid);
    EXPECT_EQ(app.library.counts.internetStationCount, 3);
    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "This URL is already added.");
    EXPECT_EQ(messages[0].title, "Information");
    EXPECT_EQ(messages[1].text, "Failed to load URL: " + streams.url("/page"));
    EXPECT_EQ(messages[1].title, "Error");
    EXPECT_FALSE(fileExists(internetStationsFile(app))); // this path does not save
}

TEST_F(StationStreamTest, TypedAddressRefusals) {
    EXPECT_EQ(addStationByUrl(app, ""), 0);
    app.radio.internetStations = {InternetStation{}};
    app.radio.internetStations[0].url = streams.url("/one");
    EXPECT_EQ(addStationByUrl(app, streams.url("/one")), 0);
    // The same address in other letters is another address.
    EXPECT_EQ(addStationByUrl(app, streams.url("/ONE")), 0);
    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "Please enter a URL.");
    EXPECT_EQ(messages[0].title, "Warning");
    EXPECT_EQ(messages[1].text, "This URL is already added.");
    EXPECT_EQ(messages[2].text, "Failed to load URL: " + streams.url("/ONE"));
}

TEST_F(StationStreamTest, SearchResultIsAddedWithItsResolvedAddressAndSaved) {
    directory.answer("/s.pls",
                     text("[playlist]\r\nFile1=http://stream/first\r\nFile2=http://x\r\n"));
    directory.answer("/empty.pls", text("[playlist]\nNumberOfEntries=0\n"));
    DirectoryStation a{"A", file("/s.pls"), "NO", "Oslo", 5, 6, {"jazz"}};
    DirectoryStation b{"B", file("/empty.pls"), "", "", 0, 0, {}};
    setResults({a, b, a});

    EXPECT_TRUE(addStationFromSearchResult(app, 0));
    EXPECT_TRUE(addStationFromSearchResult(app, 1));
    EXPECT_FALSE(addStationFromSearchResult(app, 2));
    EXPECT_FALSE(addStationFromSearchResult(app, 3));
    EXPECT_FALSE(addStationFromSearchResult(app, -1));

    ASSERT_EQ(app.radio.internetStations.size(), 2u);
    InternetStation expected = internetStationFrom(a);
    expected.url = "http://stream/first";
    EXPECT_EQ(app.radio.internetStations[0], expected);
    EXPECT_EQ(app.radio.internetStations[1].url, file("/empty.pls"));
    std::vector<std::string> texts;
    for (const auto& m : ui.messages())
        texts.push_back(m.title + ": " + m.text);
    EXPECT_THAT(texts,
                ElementsAre("Success: Station added successfully!",
                            "Success: Station added successfully!",
                            "Duplicate Station: This station is already in your list.",
                            "No Selection: Please select a station from the search results.",
                            "No Selection: Please select a station from the search results."));
    app.radio.internetStations.clear();
    ASSERT_TRUE(loadInternetStations(app, internetStationsFile(app)));
    EXPECT_EQ(app.radio.internetStations.size(), 2u);
}

TEST_F(StationStreamTest, TestingAnAddressOpensItsFirstStream) {
    directory.answer("/one.m3u", text("#EXTM3U\r\n" + streams.url("/one") + "\r\n"));
    struct Case {
        std::string url;
        bool works;
        std::string resolved;
    };
    const std::vector<Case> cases = {
        {streams.url("/one"), true, streams.url("/one")},
        {file("/one.m3u"), true, streams.url("/one")},
        {streams.url("/page"), false, ""},
        {streams.url("/missing"), false, ""},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/x", false, ""},
    };
    for (const Case& c : cases) {
        const StationUrlTest t = testStationUrl(app, c.url);
        EXPECT_EQ(t.works, c.works) << c.url;
        EXPECT_EQ(t.url, c.resolved) << c.url;
    }
}

TEST_F(StationStreamTest, BrokenStationGetsTheFirstWorkingAddressOfTheDirectory) {
    InternetStation broken;
    broken.name = "Two FM";
    broken.url = streams.url("/gone");
    broken.favoriteCount = 4;
    InternetStation other;
    other.name = "Other";
    app.radio.internetStations = {other, broken, broken};
    directory.answerAllSearches({200, "application/json",
                                 stationsJson({{"Two FM", streams.url("/gone"), 90},
                                               {"No address", "", 80},
                                               {"Two FM (backup)", streams.url("/two"), 50},
                                               {"Two", streams.url("/one"), 10}}),
                                 false});

    std::string newUrl;
    EXPECT_TRUE(findUpdatedStationUrl(app, "Two FM", newUrl));
    EXPECT_EQ(newUrl, streams.url("/two"));
    EXPECT_EQ(app.radio.internetStations[1].url, streams.url("/two"));
    EXPECT_EQ(app.radio.internetStations[1].favoriteCount, 4);
    EXPECT_EQ(app.radio.internetStations[2].url, streams.url("/gone")); // only the first
    EXPECT_THAT(log.output(),
                ElementsAre("Found valid URL for station 'Two FM': " + streams.url("/two")));
    // "Two FM" expanded: Two, Two FM, FM, "FM Two" by name and by tag.
    EXPECT_EQ(directory.searchTargets().size(), 8u);
    ASSERT_TRUE(loadInternetStations(app, internetStationsFile(app)));
    EXPECT_EQ(app.radio.internetStations[1].url, streams.url("/two"));
}

TEST_F(StationStreamTest, RepairFindingNothingChangesNothing) {
    InternetStation broken;
    broken.name = "Two FM";
    broken.url = streams.url("/gone");
    app.radio.internetStations = {broken};

    std::string newUrl = "unchanged";
    EXPECT_FALSE(findUpdatedStationUrl(app, "Two FM", newUrl));
    EXPECT_THAT(log.output(), ElementsAre("No stations found for 'Two FM'"));

    log.clear();
    directory.answerAllSearches(
        {200, "application/json", stationsJson({{"Two FM", streams.url("/page"), 1}}), false});
    EXPECT_FALSE(findUpdatedStationUrl(app, "Two FM", newUrl));
    EXPECT_THAT(log.output(), ElementsAre("No valid URL found for station 'Two FM'"));
    EXPECT_EQ(newUrl, "unchanged");

    // A working address for a name that no station has is handed back, but changes nothing.
    log.clear();
    directory.answerAllSearches(
        {200, "application/json", stationsJson({{"x", streams.url("/one"), 1}}), false});
    EXPECT_FALSE(findUpdatedStationUrl(app, "Nobody", newUrl));
    EXPECT_EQ(newUrl, streams.url("/one"));
    EXPECT_EQ(app.radio.internetStations[0].url, streams.url("/gone"));
    EXPECT_FALSE(fileExists(internetStationsFile(app)));
}

TEST_F(StationStreamTest, CustomStationPickIsRepairedInTheStationList) {
    InternetStation own;
    own.name = "Two FM";
    own.url = streams.url("/gone");
    app.stations.stationList.resize(2);
    app.stations.stationList[0].name = "Plain";
    app.stations.stationList[1].name = "Mine";
    app.stations.stationList[1].internetRadioStations = {own};
    app.radio.internetStations = {own};
    app.stations.currentStation = app.stations.stationList[1];
    app.stations.player.customInternetPick = true;
    directory.answerAllSearches(
        {200, "application/json", stationsJson({{"Two FM", streams.url("/two"), 1}}), false});

    std::string newUrl;
    EXPECT_TRUE(findUpdatedStationUrl(app, "Two FM", newUrl));
    EXPECT_EQ(app.stations.stationList[1].internetRadioStations[0].url, streams.url("/two"));
    EXPECT_EQ(app.stations.currentStation.internetRadioStations[0].url, streams.url("/two"));
    EXPECT_EQ(app.radio.internetStations[0].url, streams.url("/gone"));
    const std::string saved = readFile(data.path() / "Custom_Stations.json");
    EXPECT_NE(saved.find(streams.url("/two")), std::string::npos);
}

// The repair of a station that failed while playing searches a list of its own: the results
// the user browses and the station tuned stay. A station whose repair found nothing is not
// repaired again at once, and a run stops repairing after kFailedRepairsPerRun such repairs.
TEST_F(StationStreamTest, PlaybackRepairsKeepTheTuningAndAreBounded) {
    DirectoryStation browsed;
    browsed.name = "Browsed";
    browsed.url = "http://browsed/";
    setResults({browsed});
    app.stations.player.internetStationIndex = 2;
    directory.answerAllSearches(
        {200, "application/json", stationsJson({{"Two FM", streams.url("/gone"), 1}}), false});

    EXPECT_EQ(repairStationUrl(app, "Two FM"), "");
    ui.runPosted();
    EXPECT_EQ(app.stations.player.internetStationIndex, 2);
    ASSERT_EQ(directoryResultsSnapshot(app).size(), 1u);
    EXPECT_EQ(directoryResultsSnapshot(app)[0].name, "Browsed");
    const std::size_t oneRepair = directory.searchTargets().size();
    EXPECT_EQ(oneRepair, 8u);
    EXPECT_EQ(repairStationUrl(app, "Two FM"), ""); // waits after finding nothing
    EXPECT_EQ(directory.searchTargets().size(), oneRepair);

    for (int i = 1; i < kFailedRepairsPerRun; ++i)
        EXPECT_EQ(repairStationUrl(app, "Station " + std::to_string(i)), "");
    const std::size_t atTheBound = directory.searchTargets().size();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(repairStationUrl(app, "Later " + std::to_string(i)), "");
    EXPECT_EQ(directory.searchTargets().size(), atTheBound);
    EXPECT_THAT(log.output(), testing::Contains(std::to_string(kFailedRepairsPerRun) +
                                                " station address repairs found nothing: no "
                                                "more repairs this run."));
    const auto lines = log.output();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("no more repairs") != std::string::npos;
                            }),
              1);
}

// Offline (no mirror answers): the repairs ask nothing and say so once.
TEST_F(StationStreamTest, PlaybackRepairsAskNothingWithoutAReachableDirectory) {
    app.radio.directoryMirrors = {"http://127.0.0.1:" + std::to_string(closedPort())};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(repairStationUrl(app, "Station " + std::to_string(i)), "");
    EXPECT_THAT(directory.searchTargets(), IsEmpty());
    EXPECT_EQ(log.errorsStartingWith("Failed to fetch"), 0);
    EXPECT_THAT(log.output(), ElementsAre("No radio directory mirror is reachable: station "
                                          "addresses are not repaired."));
}

} // namespace
} // namespace tr::test

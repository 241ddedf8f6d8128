// The directory client against a fake directory: the requests a query sends, what is kept of
// the answers, mirrors that fail, and the station object reader.

#include "radio/Directory.hpp"

#include "RadioFixture.hpp"

#include <gmock/gmock.h>

#include <chrono>
#include <memory>
#include <thread>

namespace tr::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

std::string byName(const std::string& t) {
    return "/json/stations/search?name=" + t + "&limit=300";
}
std::string byTag(const std::string& t) {
    return "/json/stations/bytag/" + t + "?limit=300";
}
DirectoryAnswer json(std::vector<FakeStation> stations) {
    return {200, "application/json", stationsJson(stations)};
}
std::vector<std::string> urls(const std::vector<DirectoryStation>& stations) {
    std::vector<std::string> out;
    for (const auto& s : stations)
        out.push_back(s.url);
    return out;
}

using DirectoryTest = RadioTest;

TEST_F(DirectoryTest, QueryShorterThanThreeBytesSendsNothingButStillResetsTheView) {
    app.stations.player.internetStationIndex = 4;
    app.display.view.pageIndex = 2;
    {
        std::lock_guard lock(app.radio.resultsLock);
        app.radio.directoryResults.push_back({"old", "http://old", "", "", 0, 0, {}});
    }
    EXPECT_EQ(searchRadioStations(app, "ab", false), 0);
    EXPECT_THAT(directory.requests(), IsEmpty()); // not even the mirror probe
    EXPECT_THAT(directoryResultsSnapshot(app), IsEmpty());
    EXPECT_EQ(app.stations.player.internetStationIndex, 4); // the view is the window thread's
    ui.runPosted();
    EXPECT_EQ(app.stations.player.internetStationIndex, 0);
    EXPECT_EQ(app.display.view.pageIndex, -1);
    EXPECT_TRUE(app.display.displayRefreshRequested);
}

TEST_F(DirectoryTest, ThreeBytesSendOneRequestByNameAndOneByTag) {
    searchRadioStations(app, "abc", false);
    EXPECT_THAT(directory.searchTargets(), ElementsAre(byName("abc"), byTag("abc")));
    for (const auto& r : directory.requests())
        EXPECT_EQ(r.method, "GET");
}

TEST_F(DirectoryTest, ExpandedQuerySendsEveryTermInByteOrder) {
    searchRadioStations(app, "rock 80s", true);
    EXPECT_THAT(directory.searchTargets(),
                ElementsAre(byName("80s"), byTag("80s"), byName("80s%20rock"), byTag("80s%20rock"),
                            byName("rock"), byTag("rock"), byName("rock%2080s"),
                            byTag("rock%2080s")));
}

TEST_F(DirectoryTest, SearchTermsMergeDuplicates) {
    struct Case {
        std::string query;
        bool expand;
        std::set<std::string> terms;
    };
    const std::vector<Case> cases = {
        {"rock 80s", false, {"rock 80s"}},
        {"rock rock", true, {"rock", "rock rock"}},
        {"a  b\tc", true, {"a", "a  b\tc", "a b", "a c", "b", "b a", "b c", "c", "c a", "c b"}},
        {"jazz", true, {"jazz"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(directorySearchTerms(c.query, c.expand), c.terms) << c.query;
}

TEST_F(DirectoryTest, ResultsHaveNoDuplicateAddressesNoVideoAndHighestVotesFirst) {
    directory.answerByName("abc", json({{"First", "http://a/1", 3, "x,y"},
                                        {"Video", "http://a/live.m3u8", 50},
                                        {"Upper", "http://a/LIVE.M3U8", 10},
                                        {"First", "http://a/other", 0}}));
    directory.answerByTag("abc", json({{"Again", "http://a/1", 99},
                                       {"Ten", "http://a/ten", 10},
                                       {"Seven", "http://a/seven", 7},
                                       {"Clip", "http://a/clip.mp4", 1}}));
    searchRadioStations(app, "abc", false);

    const auto results = directoryResultsSnapshot(app);
    std::vector<int> votes;
    for (const auto& s : results)
        votes.push_back(s.votes);
    EXPECT_THAT(votes, ElementsAre(10, 10, 7, 3, 0));
    EXPECT_THAT(urls(results),
                testing::UnorderedElementsAre("http://a/1", "http://a/LIVE.M3U8", "http://a/other",
                                              "http://a/ten", "http://a/seven"));
    auto first =
        std::find_if(results.begin(), results.end(), [](auto& s) { return s.url == "http://a/1"; });
    EXPECT_EQ(first->name, "First"); // the fields of the first occurrence
    EXPECT_THAT(first->tags, ElementsAre("x", "y"));
    ui.runPosted();
    EXPECT_TRUE(app.display.displayRefreshRequested);
}

TEST_F(DirectoryTest, SearchTextIsPercentEscaped) {
    searchRadioStations(app, "rock & roll \xC3\xBC/1", false);
    EXPECT_THAT(directory.searchTargets(), ElementsAre(byName("rock%20%26%20roll%20%C3%BC%2F1"),
                                                       byTag("rock%20%26%20roll%20%C3%BC%2F1")));
}

TEST_F(DirectoryTest, BadAnswersAddNothingAndTheOtherRequestsStillCount) {
    struct Case {
        const char* what;
        DirectoryAnswer answer;
        int parseErrors;
    };
    const std::vector<Case> cases = {
        {"HTML page", {200, "text/html", "<html><body>Maintenance</body></html>"}, 1},
        {"500 with HTML", {500, "text/html", "<h1>Internal Server Error</h1>"}, 1},
        {"500 with an error object", {500, "application/json", R"({"error":"busy"})"}, 0},
        {"array of non-objects", {200, "application/json", R"([1,"x",null,[]])"}, 0},
        {"station with wrongly typed fields",
         {200, "application/json",
          R"([{"name":5,"url":"http://a/n"},{"url":"http://a/v","votes":{}}])"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        directory.answerByName("abc", c.answer);
        directory.answerByTag("abc", json({{"Good", "http://a/good", 1}}));
        searchRadioStations(app, "abc", false);
        EXPECT_THAT(urls(directoryResultsSnapshot(app)), ElementsAre("http://a/good"));
        EXPECT_EQ(log.errorsStartingWith("JSON parse error: "), c.parseErrors);
        EXPECT_EQ(log.errorsStartingWith("Failed to fetch"), 0);
    }
}

TEST_F(DirectoryTest, UnreachableMirrorsAreProbedOnceAndNeverChosen) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort());
    app.radio.directoryMirrors = {closed, directory.baseUrl(), closed};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(pickDirectoryServer(app), directory.baseUrl());
    searchRadioStations(app, "abc", false);
    searchRadioStations(app, "abd", false);
    EXPECT_EQ(directory.searchTargets().size(), 4u);
    int probes = 0;
    for (const auto& r : directory.requests())
        probes += r.target == "/";
    EXPECT_EQ(probes, 1);
}

TEST_F(DirectoryTest, NoReachableMirrorFailsEveryRequest) {
    app.radio.directoryMirrors = {"http://127.0.0.1:" + std::to_string(closedPort())};
    EXPECT_EQ(pickDirectoryServer(app), "");
    searchRadioStations(app, "rock 80s", true);
    EXPECT_EQ(log.errorsStartingWith("Failed to fetch data from the server"), 8);
    EXPECT_THAT(directoryResultsSnapshot(app), IsEmpty());
}

TEST_F(DirectoryTest, StalledRequestIsCutOffAndAnswersInTimeAreKept) {
    app.radio.requestTimeout = std::chrono::milliseconds(300);
    directory.answerByName("abc", json({{"Quick", "http://a/quick", 5}}));
    directory.answerByTag("abc", stalledAnswer());
    searchRadioStations(app, "abc", false);
    EXPECT_THAT(urls(directoryResultsSnapshot(app)), ElementsAre("http://a/quick"));
    EXPECT_EQ(log.errorsStartingWith("Failed to fetch data from the server"), 1);
}

TEST_F(DirectoryTest, MirrorIsChosenWithoutTouchingTheSharedGenerators) {
    FakeDirectory second;
    app.radio.directoryMirrors = {directory.baseUrl(), second.baseUrl()};
    CRand before = app.random.crand;
    std::mt19937 beforeMt = app.random.mt;
    std::set<std::string> chosen;
    for (int i = 0; i < 64; ++i)
        chosen.insert(pickDirectoryServer(app));
    EXPECT_EQ(chosen, (std::set<std::string>{directory.baseUrl(), second.baseUrl()}));
    EXPECT_EQ(app.random.crand.next(), before.next());
    EXPECT_EQ(app.random.mt(), beforeMt());
}

TEST(ParseDirectoryStation, ReadsTheDirectoryFieldsWithDefaults) {
    auto parse = [](const char* text) { return parseDirectoryStation(Json::parse(text)); };

    auto full = parse(R"({"name":"N","url":"U","country":"C","state":"S","clickcount":12,
                         "clickCount":99,"votes":4.9,"tags":" a,b ,,c,","homepage":"x"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (DirectoryStation{"N", "U", "C", "S", 12, 4, {" a", "b ", "", "c"}}));

    auto empty = parse("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, DirectoryStation{});

    struct Case {
        const char* text;
        std::vector<std::string> tags;
    };
    for (const Case& c : std::vector<Case>{{R"({"tags":""})", {}},
                                           {R"({"tags":"rock"})", {"rock"}},
                                           {R"({"tags":["rock"]})", {}},
                                           {R"({"tags":null})", {}}})
        EXPECT_EQ(parse(c.text)->tags, c.tags) << c.text;

    EXPECT_EQ(parse(R"({"votes":true})")->votes, 1);
    EXPECT_FALSE(parse(R"({"name":7})"));
    EXPECT_FALSE(parse(R"({"votes":"12"})"));
    EXPECT_FALSE(parse(R"({"clickcount":1e12})"));
}

TEST(IsVideoUrl, MatchesTheVideoEndingsAsWritten) {
    for (const char* url : {"http://a/x.m3u8", "http://a/x.mp4", "http://a/x.mkv", "x.flv", ".avi"})
        EXPECT_TRUE(isVideoUrl(url)) << url;
    for (const char* url : {"http://a/x.M3U8", "http://a/x.MP4", "http://a/x.m3u", "http://a/x.mp3",
                            "http://a/x.m3u8?token=1", ""})
        EXPECT_FALSE(isVideoUrl(url)) << url;
}

} // namespace
} // namespace tr::test

namespace tr::test {
namespace {

// The exit does not wait for a directory search that hangs on its server: the search is
// cancelled when the application goes, long before its requests' time limit.
TEST(DirectorySearchAtExit, AStalledSearchIsCancelledWithTheApplication) {
    FakeDirectory directory;
    directory.answerAllSearches(stalledAnswer());
    TempDir data;
    RecordingUi ui;
    LogLines log;
    auto app = std::make_unique<App>(ui, data.str(), 7u);
    app->radio.directoryMirrors = {directory.baseUrl()};
    const auto limit = std::chrono::seconds(60);
    app->radio.requestTimeout = limit;
    app->workers.start([&app = *app] { searchRadioStations(app, "jazz", false); });
    for (int i = 0; i < 2000 && directory.searchTargets().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(directory.searchTargets().size(), 1u);

    const auto start = std::chrono::steady_clock::now();
    app.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit / 4);
    // The search gave up its request and sent no other.
    EXPECT_EQ(directory.searchTargets().size(), 1u);
}

} // namespace
} // namespace tr::test

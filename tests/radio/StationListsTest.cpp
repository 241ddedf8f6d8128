// InternetStations.json and RecentStations.json: their reading rules, their written form, and
// the recent list's front insertion.

#include "radio/StationLists.hpp"
#include "radio/Lifecycle.hpp"

#include "RadioFixture.hpp"

#include <gmock/gmock.h>

namespace tr::test {
namespace {

using testing::ElementsAre;

using StationListsTest = RadioTest;

InternetStation named(const std::string& name, const std::string& url) {
    InternetStation s;
    s.name = name;
    s.url = url;
    return s;
}

TEST_F(StationListsTest, InternetStationsFileReadingRules) {
    struct Case {
        const char* what;
        const char* text;
        bool loads;
        std::vector<InternetStation> expected;
        std::size_t lines = 0; // each names the file and its copy
    };
    InternetStation shortForm = named("Short", "http://s");
    shortForm.favorite = 1;
    shortForm.favoriteCount = 3;
    InternetStation longForm = named("Long", "http://l");
    longForm.country = "Norway";
    longForm.tags = {"jazz", "blues"};
    longForm.clickCount = 1;
    longForm.votes = 2;
    longForm.isValid = false;
    InternetStation shortIgnoresRest = named("S", "u"); // no "country"/"tags": rest not read
    const std::vector<Case> cases = {
        {"short form",
         R"([{"name":"Short","url":"http://s","favorite":1,"favoriteCount":3}])",
         true,
         {shortForm}},
        {"long form",
         R"([{"name":"Long","url":"http://l","country":"Norway","tags":["jazz","blues"],
              "clickCount":1,"votes":2.5,"isValid":false}])",
         true,
         {longForm}},
        {"short form ignores the other keys",
         R"([{"name":"S","url":"u","isValid":false,"votes":9}])",
         true,
         {shortIgnoresRest}},
        {"object root in key order",
         R"({"b":{"name":"S","url":"u"},"a":{"name":"Long","url":"http://l",
             "country":"Norway","tags":["jazz","blues"],"clickCount":1,"votes":2,"isValid":false}})",
         true,
         {longForm, shortIgnoresRest}},
        {"null root", "null", true, {}},
        // A station holding a value of the wrong type is skipped with one line, the others load.
        {"isValid as a number",
         R"([{"name":"x","url":"y","tags":[],"isValid":1},{"name":"S","url":"u"}])",
         true,
         {shortIgnoresRest},
         1},
        {"name not a string", R"([{"name":1,"url":"y"}])", true, {}, 1},
        // A file that cannot be used at all leaves the list, and the file, as they are.
        {"not JSON", "[{", false, {}, 1},
        {"string root", R"("x")", false, {}, 1},
    };
    const std::vector<InternetStation> before = {named("Kept", "http://kept")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        app.radio.internetStations = before;
        app.radio.internetStationsOwnFile = false;
        app.library.counts.internetStationCount = 1;
        const std::string path = data.write("InternetStations.json", c.text).string();
        EXPECT_TRUE(loadInternetStations(app, path)); // it opened: no fallback to the shipped list
        EXPECT_EQ(app.radio.internetStations, c.loads ? c.expected : before);
        EXPECT_EQ(app.radio.internetStationsOwnFile, c.loads);
        EXPECT_EQ(app.library.counts.internetStationCount,
                  static_cast<int>(app.radio.internetStations.size()));
        ASSERT_EQ(log.errors().size(), c.lines);
        if (c.lines > 0) {
            EXPECT_NE(log.errors()[0].find(path + ".unreadable"), std::string::npos);
        }
    }
}

TEST_F(StationListsTest, MissingInternetStationsFileLeavesTheList) {
    app.radio.internetStations = {named("Kept", "http://kept")};
    const std::string path = data.str() + "/none.json";
    EXPECT_FALSE(loadInternetStations(app, path));
    EXPECT_THAT(log.errors(), ElementsAre("Unable to open file for reading: " + path));
    EXPECT_EQ(app.radio.internetStations.size(), 1u);
}

TEST_F(StationListsTest, InternetStationsAreWrittenWithAllKeysAndReadBack) {
    const std::string path = data.str() + "/InternetStations.json";
    saveInternetStations(app, path);
    EXPECT_EQ(readFile(path), "null");

    InternetStation s = named("Caf\xC3\xA9", "http://c");
    s.tags = {"a"};
    s.favoriteCount = -1;
    app.radio.internetStations = {s, named("Bad \xFF bytes", "http://b")};
    saveInternetStations(app, path);
    const std::string head = "[\n    {\n        \"clickCount\": 0,\n        \"country\": \"\",\n";
    EXPECT_EQ(readFile(path).substr(0, head.size()), head);
    auto saved = app.radio.internetStations;
    app.radio.internetStations.clear();
    ASSERT_TRUE(loadInternetStations(app, path));
    EXPECT_EQ(app.radio.internetStations, saved);
}

TEST_F(StationListsTest, RecentStationsRoundTripKeepsClickCountAndTags) {
    const std::string path = data.str() + "/RecentStations.json";
    saveRecentStations(app, path);
    EXPECT_EQ(readFile(path), "[]");

    app.radio.recentStations = {{"A", "http://a", "DE", "Berlin", 17, 4, {"rock", "pop"}},
                                {"B", "http://b", "", "", 0, 0, {}}};
    const auto saved = app.radio.recentStations;
    saveRecentStations(app, path);
    app.radio.recentStations.clear();
    ASSERT_TRUE(loadRecentStations(app, path));
    EXPECT_EQ(app.radio.recentStations, saved);
}

TEST_F(StationListsTest, RecentStationsOfTheWrongTypeAreSkippedOneByOne) {
    app.radio.recentStations = {{"Kept", "http://kept", "", "", 0, 0, {}}};
    const auto before = app.radio.recentStations;
    EXPECT_FALSE(loadRecentStations(app, data.str() + "/none.json"));
    EXPECT_THAT(log.errors(), ElementsAre("Failed to open file for reading."));
    for (const char* text : {"{}", "[{"}) {
        log.clear();
        EXPECT_FALSE(loadRecentStations(app, data.write("Recent.json", text).string())) << text;
        EXPECT_EQ(log.errors().size(), 1u) << text;
        EXPECT_EQ(app.radio.recentStations, before);
    }
    log.clear();
    const std::string path = data.write("Recent.json", R"([{"name":"A","clickCount":"12"},
        {"name":"B","url":"http://b"}, {"tags":"rock,pop"}, 1])")
                                 .string();
    ASSERT_TRUE(loadRecentStations(app, path));
    ASSERT_EQ(app.radio.recentStations.size(), 1u);
    EXPECT_EQ(app.radio.recentStations[0].name, "B");
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0].rfind("Recent stations file " + path + ": 3 entries skipped", 0), 0u);
    EXPECT_EQ(readFile(path + ".unreadable"), readFile(path));
}

TEST_F(StationListsTest, RecentStationGoesToTheFrontOnceAndTheListKeepsOneHundred) {
    auto station = [](int i) {
        DirectoryStation s;
        s.name = "S" + std::to_string(i);
        s.url = "http://s/" + std::to_string(i);
        return s;
    };
    for (int i = 0; i < 3; ++i)
        addRecentStation(app, station(i));
    DirectoryStation again = station(1);
    again.votes = 5;
    addRecentStation(app, again);
    ASSERT_EQ(app.radio.recentStations.size(), 3u);
    EXPECT_EQ(app.radio.recentStations[0], again);
    EXPECT_EQ(app.radio.recentStations[1].url, "http://s/2");
    EXPECT_EQ(app.radio.recentStations[2].url, "http://s/0");

    addRecentStation(app, app.radio.recentStations[2]); // an entry of the list itself
    EXPECT_EQ(app.radio.recentStations[0].url, "http://s/0");
    EXPECT_EQ(app.radio.recentStations.size(), 3u);

    for (int i = 3; i < 101; ++i)
        addRecentStation(app, station(i));
    ASSERT_EQ(app.radio.recentStations.size(), 100u);
    EXPECT_EQ(app.radio.recentStations.front().url, "http://s/100");
    EXPECT_EQ(app.radio.recentStations.back().url, "http://s/1"); // the oldest, 2, went
}

} // namespace
} // namespace tr::test

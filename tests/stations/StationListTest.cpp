// The station list, its file, the built-in stations and tuning.

#include "StationsFixture.hpp"

#include "common/JsonFile.hpp"
#include "stations/Lifecycle.hpp"
#include "stations/StationEditor.hpp"
#include "stations/StationJson.hpp"
#include "stations/StationList.hpp"

namespace tr::test {
namespace {

class StationListTest : public StationsFixture {
protected:
    std::string path() const { return (dir.path() / "Custom_Stations.json").string(); }

    static CustomStation station(const std::string& name) {
        CustomStation s;
        s.name = name;
        return s;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const CustomStation& s : app->stations.stationList)
            out.push_back(s.name);
        return out;
    }
};

TEST_F(StationListTest, UneditedBuiltInListIsSavedAsFiveEntries) {
    useBuiltInStations(*app);
    LogLines log;
    saveCustomStations(*app, path());
    EXPECT_EQ(log.output, std::vector<std::string>{"Custom stations saved to " + path()});

    JsonRead file = readJsonFile(path());
    ASSERT_TRUE(file.ok());
    const Json& root = file.value;
    ASSERT_TRUE(root.is_array());
    ASSERT_EQ(root.size(), 5u);
    struct Row {
        const char* name;
        int favoriteOnly, midi, mp3, tracker, radio, fav;
    };
    const Row rows[] = {
        {"Tarrowmere Radio", 0, -1, -1, -1, -1, -1},
        {"Top 40: All Hits All The Time", 1, -1, -1, -1, -1, -1},
        {"Undiscovered Tracks", 2, -1, -1, -1, -1, -1},
        {"MIDI Madness: 8-Bit Bliss", 0, 50, 0, 0, 0, 0},
        {"Tracker Tunes: Modular Melodies", 0, 0, 0, 50, 0, 0},
    };
    for (size_t i = 0; i < 5; ++i) {
        const Row& r = rows[i];
        Json expected = {{"name", r.name},
                         {"radioData",
                          {{"favoriteOnly", r.favoriteOnly},
                           {"internetRadioStations", Json::array()},
                           {"localMusicAvailable", true},
                           {"localMusicKeywords", Json::array()},
                           {"rawFav", r.fav},
                           {"rawInternet", 0},
                           {"rawKeyword", 0},
                           {"rawLocalValue", 100},
                           {"rawMIDI", r.midi},
                           {"rawMP3", r.mp3},
                           {"rawRadio", r.radio},
                           {"rawTracker", r.tracker}}}};
        EXPECT_EQ(root[i], expected) << i;
    }
    // Stored form: four-space indent.
    EXPECT_NE(readFile(path()).find("\n    {\n        \"name\": \"Tarrowmere Radio\""),
              std::string::npos);
}

TEST_F(StationListTest, EditedListRoundTripsWithKeywordsAndInternetStations) {
    CustomStation s = station("Mix");
    s.rawFav = 10;
    s.rawMIDI = 20;
    s.rawMP3 = 30;
    s.rawTracker = 40;
    s.rawRadio = 5;
    s.favoriteOnly = 2;
    s.rawLocalValue = 60;
    s.localMusicAvailable = false;
    s.rawKeyword = 25;
    s.rawInternet = 15;
    s.localMusicKeywords = {"rock", "80s synth"};
    InternetStation is;
    is.name = "Loop";
    is.url = "http://127.0.0.1:8000/stream";
    is.tags = {"jazz", "live"};
    is.favoriteCount = 3;
    is.isIncluded = false;
    s.internetRadioStations = {is};
    app->stations.stationList = {station("First"), s};
    saveCustomStations(*app, path());

    makeApp(7);
    LogLines log;
    ASSERT_TRUE(loadCustomStations(*app, path()));
    EXPECT_EQ(log.output, std::vector<std::string>{"Custom stations loaded from " + path()});
    ASSERT_EQ(app->stations.stationList.size(), 2u);
    EXPECT_EQ(app->stations.stationList[0], station("First"));
    EXPECT_EQ(app->stations.stationList[1], s);
}

TEST_F(StationListTest, UnusableFilesFallBackToTheBuiltInListAndUnusableStationsAreSkipped) {
    useBuiltInStations(*app);
    app->stations.stationList.push_back(station("Extra"));
    saveCustomStations(*app, path());
    const Json good = readJsonFile(path()).value;

    auto without = [&](const char* key) {
        Json j = good;
        j[5]["radioData"].erase(key);
        return j.dump();
    };
    auto with = [&](const char* key, Json value) {
        Json j = good;
        j[5]["radioData"][key] = std::move(value);
        return j.dump();
    };
    Json badStation = good;
    badStation[5]["radioData"]["internetRadioStations"] = Json::array({{{"name", "no url"}}});
    Json noName = good;
    noName[2].erase("name");
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "[{\"name\": "},
        {"null", "null"},
        {"an empty array", "[]"},
        {"an object root", "{}"},
    };
    // A station that cannot be read is skipped, with one line; the others load.
    const std::pair<const char*, std::string> stationCases[] = {
        {"lacks rawKeyword", without("rawKeyword")},
        {"lacks localMusicKeywords", without("localMusicKeywords")},
        {"lacks a name", noName.dump()},
        {"localMusicAvailable is a number", with("localMusicAvailable", 1)},
        {"rawMIDI is a string", with("rawMIDI", "50")},
        {"rawMIDI is out of range", with("rawMIDI", 1e12)},
        {"a keyword is not a string", with("localMusicKeywords", Json::array({1}))},
        {"an internet station lacks url", badStation.dump()},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        makeApp(8);
        dir.write("Custom_Stations.json", text);
        LogLines log;
        // The start-up step: the file exists, so load it, else the built-in list.
        if (!loadCustomStations(*app, path()))
            useBuiltInStations(*app);
        tuneFirstStation(*app);
        EXPECT_EQ(log.errors.size(), 1u);
        EXPECT_TRUE(log.output.empty());
        EXPECT_EQ(app->stations.stationList, builtInStations());
        EXPECT_EQ(app->stations.currentStation.name, "Tarrowmere Radio");
        EXPECT_TRUE(app->stations.player.customStationActive);
    }
    for (const auto& [what, text] : stationCases) {
        SCOPED_TRACE(what);
        makeApp(8);
        dir.write("Custom_Stations.json", text);
        LogLines log;
        ASSERT_TRUE(loadCustomStations(*app, path()));
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(log.errors[0].find(path() + ".unreadable"), std::string::npos);
        EXPECT_EQ(app->stations.stationList.size(), good.size() - 1);
        EXPECT_EQ(app->stations.stationList[0].name, good[0]["name"]);
    }

    // Fractions are read as whole numbers.
    dir.write("Custom_Stations.json", with("rawMIDI", 42.7));
    ASSERT_TRUE(loadCustomStations(*app, path()));
    EXPECT_EQ(app->stations.stationList[5].rawMIDI, 42);
}

TEST_F(StationListTest, AnEmptyListNeverOverwritesTheFile) {
    // A shutdown that comes before start-up set the stations up.
    app->stations.stationList = {station("Mine")};
    saveCustomStations(*app, path());
    const std::string before = readFile(path());
    makeApp(9);
    LogLines log;
    saveCustomStations(*app, path());
    EXPECT_EQ(readFile(path()), before);
    EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(StationListTest, FileThatCannotBeOpenedOrWritten) {
    useBuiltInStations(*app);
    LogLines log;
    std::string missing = (dir.path() / "none" / "Custom_Stations.json").string();
    EXPECT_FALSE(loadCustomStations(*app, missing));
    saveCustomStations(*app, missing);
    EXPECT_EQ(log.errors,
              (std::vector<std::string>{"Unable to open file for reading: " + missing,
                                        "Unable to open file for writing: " + missing}));
}

TEST_F(StationListTest, EditingTheList) {
    app->stations.stationList = {station("A"), station("B"), station("C")};

    // Update by name keeps the entry's own internet stations, whatever the editor sends.
    InternetStation own;
    own.name = "own";
    app->stations.stationList[1].internetRadioStations = {own};
    CustomStation edit = station("B");
    edit.rawMIDI = 77;
    edit.internetRadioStations = {InternetStation{}, InternetStation{}};
    addOrUpdateStation(*app, edit);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(app->stations.stationList[1].rawMIDI, 77);
    EXPECT_EQ(app->stations.stationList[1].internetRadioStations,
              std::vector<InternetStation>{own});
    // The name is case-sensitive: "b" is a new station, with what the editor sent.
    CustomStation lower = station("b");
    lower.internetRadioStations = {own, own};
    addOrUpdateStation(*app, lower);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "b"}));
    EXPECT_EQ(app->stations.stationList[3].internetRadioStations.size(), 2u);

    // Moves: nothing at either end.
    EXPECT_FALSE(moveStation(*app, 0, -1));
    EXPECT_FALSE(moveStation(*app, 3, +1));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "b"}));
    EXPECT_TRUE(moveStation(*app, 0, +1));
    EXPECT_TRUE(moveStation(*app, 3, -1));
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "A", "b", "C"}));

    // The current station is a copy: list edits leave it alone.
    applyStation(*app, 1);
    EXPECT_EQ(app->stations.currentStation.name, "A");
    EXPECT_TRUE(deleteStation(*app, 1));
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "b", "C"}));
    EXPECT_EQ(app->stations.currentStation.name, "A");
    EXPECT_FALSE(deleteStation(*app, 3));
    EXPECT_TRUE(deleteStation(*app, 0));
    EXPECT_TRUE(deleteStation(*app, 0));
    // The last entry stays.
    EXPECT_FALSE(deleteStation(*app, 0));
    EXPECT_EQ(names(), std::vector<std::string>{"C"});
}

// Moving and deleting entries keeps the tuned index on the station it named, so the walk goes
// on from the station that plays.
TEST_F(StationListTest, EditsKeepTheTunedIndexOnItsStation) {
    app->stations.stationList = {station("A"), station("B"), station("C"), station("D")};
    int32_t& tuned = app->stations.player.stationListIndex;
    auto tunedName = [&] { return app->stations.stationList[size_t(tuned)].name; };
    tuned = 1; // B
    moveStation(*app, 1, +1);
    EXPECT_EQ(tunedName(), "B");
    moveStation(*app, 1, +1); // the entry above it moves down past it
    EXPECT_EQ(tunedName(), "B");
    deleteStation(*app, 0);
    EXPECT_EQ(tunedName(), "B");
    deleteStation(*app, tuned); // the tuned one goes: the next takes over
    EXPECT_EQ(tunedName(), "C");
    tuned = 1; // the last one goes: the new last takes over
    deleteStation(*app, 1);
    EXPECT_EQ(tuned, 0);
    EXPECT_EQ(tunedName(), "C");
}

TEST(StationEditorTest, KeywordsAreSplitAtCommasAndTrimmed) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"rock", {"rock"}},
        {" rock , 80s ", {"rock", "80s"}},
        {"a,,b", {"a", "", "b"}},
        {"\tjazz\r\n,\nblues", {"jazz", "blues"}},
        {"a, ", {"a", ""}},
        {"a,", {"a"}},
        {"hip hop, drum and bass", {"hip hop", "drum and bass"}},
    };
    for (const auto& [text, keywords] : cases)
        EXPECT_EQ(splitKeywords(text), keywords) << text;
    EXPECT_EQ(joinKeywords({"rock", "", "80s"}), "rock, , 80s");
    EXPECT_EQ(joinKeywords({}), "");
}

TEST(StationJsonTest, ReadingRulesOfTheTwoFiles) {
    InternetStation full;
    full.name = "N";
    full.url = "U";
    full.country = "C";
    full.state = "S";
    full.tags = {"a", "b"};
    full.favorite = 1;
    full.favoriteCount = 4;
    full.clickCount = 9;
    full.votes = 11;
    full.isValid = false;
    full.isIncluded = false;
    const Json written = internetStationToJson(full);
    EXPECT_EQ(written.size(), 11u);

    for (StationJsonRules rules :
         {StationJsonRules::InternetStationsFile, StationJsonRules::CustomStationsFile}) {
        InternetStation back;
        std::string error;
        ASSERT_TRUE(internetStationFromJson(written, rules, back, error)) << error;
        EXPECT_EQ(back, full);
    }

    struct Case {
        const char* json;
        StationJsonRules rules;
        bool ok;
        int votes;
        bool isValid;
    };
    using R = StationJsonRules;
    const Case cases[] = {
        // Short form: only name and url (and the favourite fields) are read.
        {R"({"name": "n", "url": "u", "votes": 5, "isValid": false})", R::InternetStationsFile,
         true, 0, true},
        {R"({"name": "n", "url": "u", "tags": [], "votes": 5})", R::InternetStationsFile, true, 5,
         true},
        {R"({"name": "n", "url": "u", "votes": 5, "isValid": false})", R::CustomStationsFile, true,
         5, false},
        {R"({"name": "n"})", R::InternetStationsFile, true, 0, true},
        {R"({"name": "n"})", R::CustomStationsFile, false, 0, true},
        {R"({"url": "u"})", R::CustomStationsFile, false, 0, true},
        {R"({"name": "n", "url": "u", "country": "", "isValid": 1})", R::InternetStationsFile,
         false, 0, true},
        {R"({"name": "n", "url": "u", "votes": 7.9})", R::CustomStationsFile, true, 7, true},
        {R"({"name": "n", "url": "u", "votes": true})", R::CustomStationsFile, true, 1, true},
        {R"({"name": "n", "url": "u", "votes": "7"})", R::CustomStationsFile, false, 0, true},
        {R"({"name": "n", "url": "u", "votes": 1e20})", R::CustomStationsFile, false, 0, true},
        {R"({"name": 3, "url": "u"})", R::CustomStationsFile, false, 0, true},
        {R"({"name": "n", "url": "u", "tags": ["x", 2]})", R::CustomStationsFile, false, 0, true},
        {R"(["n"])", R::CustomStationsFile, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        InternetStation s;
        std::string error;
        EXPECT_EQ(internetStationFromJson(Json::parse(c.json), c.rules, s, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(s.votes, c.votes);
            EXPECT_EQ(s.isValid, c.isValid);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

} // namespace
} // namespace tr::test

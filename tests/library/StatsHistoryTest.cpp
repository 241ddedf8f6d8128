// Statistics, the song-start rule, the song history and their files.

#include "stations/StationsFixture.hpp"

#include "common/JsonFile.hpp"
#include "library/History.hpp"
#include "library/Lifecycle.hpp"
#include "library/Stats.hpp"

#include <climits>

namespace tr::test {
namespace {

class StatsTest : public StationsFixture {
protected:
    StatsTest() {
        app->stations.stats.clock = [this] { return now; };
        statsPath = (dir.path() / "Music_Player_Stats.json").string();
        historyPath = (dir.path() / "Song History.json").string();
    }
    void advanceSeconds(double s) { now += int64_t(s * double(kTicksPerSecond)); }

    int64_t now = 1'000'000'000;
    std::string statsPath;
    std::string historyPath;
};

TEST_F(StatsTest, SongStartCountsOnlyItemsHeardTenSecondsOrMore) {
    struct Case {
        const char* what;
        int64_t elapsedTicks;
        bool counted;
    };
    const Case cases[] = {
        {"skipped after 5 s", 5 * kTicksPerSecond, false},
        {"one tick short of 10 s", 99'999'999, false},
        {"exactly 10 s", 100'000'000, true},
        {"a long song", 245 * kTicksPerSecond + 9'999'999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeApp(1);
        app->stations.stats.clock = [this] { return now; };
        loadStats(*app, statsPath);     // no file: zeroed, first-song flag set
        recordSongStart(*app, 0, 4, 1); // the first item: never counts anything
        now += c.elapsedTicks;
        recordSongStart(*app, 1, 7, 2);

        const PlayerStats& s = app->stations.stats.record;
        const auto& history = app->stations.songHistory;
        const PlayerState& p = app->stations.player;
        if (c.counted) {
            EXPECT_EQ(s.totalSongsPlayed, 1u);
            EXPECT_EQ(s.midi.count, 1u);
            EXPECT_EQ(s.midi.totalPlayTimeSeconds, uint64_t(c.elapsedTicks / kTicksPerSecond));
            EXPECT_EQ(history, (std::vector<HistoryEntry>{{0, 4, 1}, {1, 7, 2}}));
            EXPECT_EQ(p.historyPosition, 1);
            EXPECT_EQ(p.historyCount, 2);
        } else {
            EXPECT_EQ(s.totalSongsPlayed, 0u);
            EXPECT_EQ(s.midi, KindStats{});
            EXPECT_EQ(history, (std::vector<HistoryEntry>{{1, 7, 2}})); // reused in place
            EXPECT_EQ(p.historyPosition, 0);
            EXPECT_EQ(p.historyCount, 1);
        }
    }
}

TEST_F(StatsTest, FirstItemAfterStartUpIsNeverCountedAndReplacesTheLastRunsEntry) {
    app->stations.songHistory = {{0, 1, 1}, {2, 3, 3}};
    app->stations.player.historyCount = 2;
    app->stations.player.historyPosition = 1;
    loadStats(*app, statsPath);
    advanceSeconds(3600); // however long start-up and the old entry took
    recordSongStart(*app, 3, 5, 5);
    EXPECT_EQ(app->stations.stats.record.totalSongsPlayed, 0u);
    EXPECT_EQ(app->stations.songHistory, (std::vector<HistoryEntry>{{0, 1, 1}, {3, 5, 5}}));

    // The station then plays 30 s: counted under internet radio.
    advanceSeconds(30);
    recordSongStart(*app, 0, 0, 0);
    EXPECT_EQ(app->stations.stats.record.internetRadio, (KindStats{1, 30}));
    EXPECT_EQ(app->stations.songHistory.size(), 3u);
}

TEST_F(StatsTest, ClearingTheHistoryDuringAnItemCountsNothingAndStartsAfresh) {
    loadStats(*app, statsPath);
    recordSongStart(*app, 0, 1, 0);
    advanceSeconds(20);
    recordSongStart(*app, 1, 2, 0);
    ASSERT_EQ(app->stations.stats.record.totalSongsPlayed, 1u);

    clearSongHistory(*app);
    EXPECT_EQ(app->stations.player.historyCount, 0);
    EXPECT_EQ(app->stations.player.historyPosition, 0);
    advanceSeconds(50);
    recordSongStart(*app, 2, 3, 1);
    EXPECT_EQ(app->stations.stats.record.totalSongsPlayed, 1u);
    EXPECT_EQ(app->stations.stats.record.mp3, KindStats{});
    EXPECT_EQ(app->stations.songHistory, (std::vector<HistoryEntry>{{2, 3, 1}}));
    EXPECT_EQ(app->stations.player.historyCount, 1);
    EXPECT_EQ(app->stations.player.historyPosition, 0);
}

TEST_F(StatsTest, AHeardItemIsKeptAndTheNextGoesAfterTheEndWhereverThePositionWas) {
    // Walking back in the history leaves the position on an old entry.
    loadStats(*app, statsPath);
    recordSongStart(*app, 0, 0, 0);
    for (int i = 1; i <= 3; ++i) {
        advanceSeconds(15);
        recordSongStart(*app, 0, i, 0);
    }
    app->stations.player.historyPosition = 1; // replaying entry 1
    advanceSeconds(15);
    recordSongStart(*app, 2, 9, 9);
    EXPECT_EQ(app->stations.songHistory,
              (std::vector<HistoryEntry>{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {2, 9, 9}}));
    EXPECT_EQ(app->stations.player.historyPosition, 4);
}

TEST_F(StatsTest, StatsFileRoundTripAndRunTime) {
    loadStats(*app, statsPath);
    EXPECT_EQ(app->stations.stats.record.launchCount, 1u);
    recordSongStart(*app, 2, 0, 0);
    advanceSeconds(12.5);
    recordSongStart(*app, 0, 0, 0);
    advanceSeconds(100);
    saveStats(*app, statsPath);

    JsonRead written = readJsonFile(statsPath);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value, Json::parse(R"({
        "internetRadio": {"count": 0, "totalPlayTimeSeconds": 0}, "launchCount": 1,
        "midi": {"count": 0, "totalPlayTimeSeconds": 0},
        "mp3": {"count": 0, "totalPlayTimeSeconds": 0}, "totalRunTimeSeconds": 112,
        "totalSongsPlayed": 1, "tracker": {"count": 1, "totalPlayTimeSeconds": 12}})"));

    makeApp(2);
    app->stations.stats.clock = [this] { return now; };
    loadStats(*app, statsPath);
    EXPECT_EQ(app->stations.stats.record.launchCount, 2u);
    EXPECT_EQ(app->stations.stats.record.totalRunTimeSeconds, 112u);
    EXPECT_EQ(app->stations.stats.record.tracker, (KindStats{1, 12}));
}

TEST_F(StatsTest, AnExitBeforeTheStatisticsWereReadLeavesTheFileAlone) {
    dir.write("Music_Player_Stats.json", "{\"kept\": true}");
    saveStats(*app, statsPath);
    EXPECT_EQ(readFile(statsPath), "{\"kept\": true}");
}

TEST_F(StatsTest, InvalidStatsFilesAreRefusedWholeAndThisLaunchStillCounts) {
    const std::string good = R"({"internetRadio": {"count": 1, "totalPlayTimeSeconds": 2},
        "launchCount": 7, "midi": {"count": 3, "totalPlayTimeSeconds": 4},
        "mp3": {"count": 5, "totalPlayTimeSeconds": 6}, "totalRunTimeSeconds": 8,
        "totalSongsPlayed": 9, "tracker": {"count": 10, "totalPlayTimeSeconds": 11}})";
    Json base = Json::parse(good);
    struct Case {
        const char* what;
        std::string text;
    };
    std::vector<Case> cases;
    Json noTracker = base;
    noTracker.erase("tracker");
    cases.push_back({"lacks tracker", noTracker.dump()});
    Json noInner = base;
    noInner["midi"].erase("count");
    cases.push_back({"lacks an inner key", noInner.dump()});
    Json boolean = base;
    boolean["launchCount"] = true;
    cases.push_back({"a boolean", boolean.dump()});
    Json negative = base;
    negative["totalSongsPlayed"] = -3;
    cases.push_back({"a negative count", negative.dump()});
    Json huge = base;
    huge["mp3"]["count"] = 1e30;
    cases.push_back({"a float beyond 64 bits", huge.dump()});
    cases.push_back({"not JSON", "{\"launchCount\": "});
    cases.push_back({"an array", "[1, 2]"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeApp(3);
        dir.write("Music_Player_Stats.json", c.text);
        LogLines log;
        loadStats(*app, statsPath);
        EXPECT_EQ(log.errors.size(), 1u);
        PlayerStats expected;
        expected.launchCount = 1;
        EXPECT_EQ(app->stations.stats.record, expected);
    }

    // Fractions are truncated.
    Json fraction = base;
    fraction["launchCount"] = 7.9;
    dir.write("Music_Player_Stats.json", fraction.dump());
    makeApp(4);
    LogLines log;
    loadStats(*app, statsPath);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(app->stations.stats.record.launchCount, 8u);
    EXPECT_EQ(app->stations.stats.record.tracker, (KindStats{10, 11}));
}

TEST_F(StatsTest, HistoryKeepsItsLastTenThousandEntriesOnDisk) {
    loadSongHistory(*app, historyPath); // none yet
    for (int i = 0; i < 12000; ++i)
        app->stations.songHistory.push_back({i % 4, i, i / 10});
    saveSongHistory(*app, historyPath);

    makeApp(5);
    EXPECT_TRUE(loadSongHistory(*app, historyPath));
    const auto& loaded = app->stations.songHistory;
    ASSERT_EQ(loaded.size(), 10000u);
    EXPECT_EQ(loaded.front(), (HistoryEntry{2000 % 4, 2000, 200}));
    EXPECT_EQ(loaded.back(), (HistoryEntry{11999 % 4, 11999, 1199}));
    EXPECT_EQ(app->stations.player.historyCount, 10000);
    EXPECT_EQ(app->stations.player.historyPosition, 9999);
}

TEST_F(StatsTest, EmptyHistoryIsWrittenAsNullAndReadBackEmpty) {
    clearSongHistory(*app);
    saveSongHistory(*app, historyPath);
    EXPECT_EQ(readFile(historyPath), "null");
    app->stations.songHistory = {{1, 1, 1}};
    EXPECT_TRUE(loadSongHistory(*app, historyPath));
    EXPECT_TRUE(app->stations.songHistory.empty());
    EXPECT_EQ(app->stations.player.historyCount, 0);
}

TEST_F(StatsTest, HistoryFileProblems) {
    {
        LogLines log;
        app->stations.songHistory = {{1, 2, 3}};
        EXPECT_FALSE(loadSongHistory(*app, historyPath)); // missing: left as it is
        EXPECT_EQ(log.errors,
                  std::vector<std::string>{"Failed to open " + historyPath + " for reading."});
        EXPECT_EQ(app->stations.songHistory.size(), 1u);
    }
    const char* invalid[] = {
        R"({"songs": [{"plistIndex": 1, "songIndex": 2}]})",
        R"({"songs": [{"plistIndex": 1, "songIndex": 2, "songType": "x"}]})",
        R"({"songs": 5})",
        R"({"other": []})",
        R"({"songs": [)",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        dir.write("Song History.json", text);
        app->stations.songHistory = {{1, 2, 3}};
        LogLines log;
        EXPECT_TRUE(loadSongHistory(*app, historyPath));
        EXPECT_EQ(log.errors.size(), 1u);
        EXPECT_TRUE(app->stations.songHistory.empty());
    }
    // A folder that cannot be written.
    LogLines log;
    ASSERT_TRUE(app->stations.songHistoryOwnsFile);
    saveSongHistory(*app, (dir.path() / "missing" / "Song History.json").string());
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].rfind("Failed to open ", 0), 0u);
    EXPECT_NE(log.errors[0].find(" for writing."), std::string::npos);
}

TEST_F(StatsTest, ARunThatNeverLoadedTheHistoryLeavesTheFileAlone) {
    // Start-up skips the history without local music or without a playable song; the
    // stations played meanwhile do not replace what earlier runs stored.
    loadSongHistory(*app, historyPath);
    app->stations.songHistory = {{0, 1, 2}, {1, 3, 4}};
    saveSongHistory(*app, historyPath);
    const std::string stored = readFile(historyPath);
    makeApp(6);
    loadStats(*app, statsPath);
    recordSongStart(*app, 3, 0, 0);
    saveSongHistory(*app, historyPath);
    EXPECT_EQ(readFile(historyPath), stored);
}

TEST(FormatTest, ThousandsAndDurations) {
    const std::pair<int64_t, const char*> thousands[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1200000, "1,200,000"},
        {-1234, "-1,234"},
        {-999, "-999"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& [value, text] : thousands)
        EXPECT_EQ(formatThousands(value), text) << value;

    const std::pair<int32_t, const char*> durations[] = {
        {0, "0:00"},       {59, "0:59"},      {61, "1:01"},          {3599, "59:59"},
        {3600, "1:00:00"}, {3661, "1:01:01"}, {360000, "100:00:00"},
    };
    for (const auto& [value, text] : durations)
        EXPECT_EQ(formatDuration(value), text) << value;
}

} // namespace
} // namespace tr::test

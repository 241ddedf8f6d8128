// The station walk and the song change after it: folders, then the station list, then the
// internet stations.

#include "stations/StationsFixture.hpp"
#include "stations/TuningFixture.hpp"

#include "audio/Sequencer.hpp"
#include "stations/Lifecycle.hpp"
#include "stations/StationList.hpp"

namespace tr::test {
namespace {

class StationWalkTest : public StationsFixture {
protected:
    static CustomStation station(const std::string& name) {
        CustomStation s;
        s.name = name;
        return s;
    }
};

// The walk: folders, then the station list, then the internet stations, wrapping around.
TEST_F(StationWalkTest, StationWalk) {
    addPlaylist("one", songs(1, ".mid"));
    addPlaylist("two", songs(1, ".mid"));
    addInternetStations(3);
    app->stations.stationList = {station("S0"), station("S1"), station("S2")};

    struct State {
        int mode, playlist, song, list, internet;
        bool custom, isStation;
        const char* current; // name of the current station
    };
    struct Case {
        const char* what;
        bool forward;
        State before, after;
    };
    const Case cases[] = {
        {"next folder",
         true,
         {0, 0, 5, 0, 0, false, false, ""},
         {0, 1, -1, 0, 0, false, false, ""}},
        {"last folder to the station list",
         true,
         {0, 1, 5, 2, 1, false, false, ""},
         {1, 2, -1, 0, 1, true, false, "S0"}},
        {"next list entry is applied",
         true,
         {1, 0, 3, 0, 0, true, false, "S0"},
         {1, 0, 3, 1, 0, true, false, "S1"}},
        {"last list entry to the internet stations",
         true,
         {1, 0, 3, 2, 2, true, false, "S2"},
         {4, 0, 3, 3, 0, false, true, "S2"}},
        {"next internet station",
         true,
         {4, 0, 3, 0, 1, false, true, ""},
         {4, 0, 3, 0, 2, false, true, ""}},
        {"last internet station to the first folder",
         true,
         {4, 1, 3, 0, 2, false, true, ""},
         {0, 0, -1, 0, 3, false, false, ""}},
        {"favourites mode stays",
         true,
         {2, 1, 3, 1, 1, true, false, "S1"},
         {2, 1, 3, 1, 1, true, false, "S1"}},
        {"previous folder",
         false,
         {0, 1, 4, 0, 0, false, false, ""},
         {0, 0, -1, 0, 0, false, false, ""}},
        {"first folder to the last internet station",
         false,
         {0, 0, 4, 0, 0, false, false, ""},
         {4, -1, -1, 0, 2, false, true, ""}},
        {"previous list entry is applied",
         false,
         {1, 0, 3, 2, 0, true, false, "S2"},
         {1, 0, 3, 1, 0, true, false, "S1"}},
        {"first list entry to the last folder",
         false,
         {1, 0, 3, 0, 0, true, false, "S0"},
         {0, 1, -1, -1, 0, false, false, "S0"}},
        {"first internet station to the last list entry",
         false,
         {4, 0, 3, 0, 0, false, true, ""},
         {1, 0, 3, 2, -1, true, false, "S2"}},
        {"non-favourites mode stays",
         false,
         {3, 1, 3, 1, 1, true, false, "S1"},
         {3, 1, 3, 1, 1, true, false, "S1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerState& p = app->stations.player;
        p.stationMode = c.before.mode;
        p.currentPlaylistIndex = c.before.playlist;
        p.currentSongIndex = c.before.song;
        p.stationListIndex = c.before.list;
        p.internetStationIndex = c.before.internet;
        p.customStationActive = c.before.custom;
        p.pickIsStation = c.before.isStation;
        p.customInternetPick = true;
        app->stations.currentStation = station(c.before.current);

        c.forward ? nextStation(*app) : previousStation(*app);

        EXPECT_EQ(p.stationMode, c.after.mode);
        EXPECT_EQ(p.currentPlaylistIndex, c.after.playlist);
        EXPECT_EQ(p.currentSongIndex, c.after.song);
        EXPECT_EQ(p.stationListIndex, c.after.list);
        EXPECT_EQ(p.internetStationIndex, c.after.internet);
        EXPECT_EQ(p.customStationActive, c.after.custom);
        EXPECT_EQ(p.pickIsStation, c.after.isStation);
        EXPECT_EQ(app->stations.currentStation.name, c.after.current);
    }
    // Going back from the station list to the folders forgets a custom internet pick.
    PlayerState& p = app->stations.player;
    p.stationMode = 1;
    p.stationListIndex = 0;
    p.customInternetPick = true;
    previousStation(*app);
    EXPECT_FALSE(p.customInternetPick);
}

TEST_F(StationWalkTest, WalkThroughAnEmptyInternetList) {
    addPlaylist("one", songs(1, ".mid"));
    useBuiltInStations(*app);
    PlayerState& p = app->stations.player;
    p.stationMode = 1;
    p.stationListIndex = 4;
    nextStation(*app);
    EXPECT_EQ(p.stationMode, 4);
    EXPECT_EQ(p.internetStationIndex, 0);
    nextStation(*app); // index 1 reaches the (empty) end at once
    EXPECT_EQ(p.stationMode, 0);
    previousStation(*app);
    EXPECT_EQ(p.stationMode, 4);
    EXPECT_EQ(p.internetStationIndex, -1);
    previousStation(*app);
    EXPECT_EQ(p.stationMode, 1);
    EXPECT_EQ(p.stationListIndex, 4);
}

TEST_F(TuningTest, TheStationWalkLeavesNoFlagOfTheKindItLeaves) {
    addPlaylist("one", {{"a.mid"}});
    addInternetStations(3);
    useBuiltInStations(*app);
    const int lastEntry = static_cast<int>(app->stations.stationList.size()) - 1;
    // Each start plays a custom station's own internet station under directory results.
    struct Case {
        const char* what;
        int32_t mode, index;
        bool forward;
        Flags after;
    };
    const Case cases[] = {
        {"past the last internet station",
         kModeInternet,
         2,
         true,
         {kModeMusicFolder, false, false, false, false, false}},
        {"before the first list entry",
         kModeStationList,
         0,
         false,
         {kModeMusicFolder, false, false, false, false, false}},
        {"past the last list entry",
         kModeStationList,
         lastEntry,
         true,
         {kModeInternet, false, true, false, false, false}},
        {"before the first folder",
         kModeMusicFolder,
         0,
         false,
         {kModeInternet, false, true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setFlags({c.mode, c.mode == kModeStationList, true, true, true, false});
        p().internetStationIndex = p().stationListIndex = p().currentPlaylistIndex = c.index;
        c.forward ? nextStation(*app) : previousStation(*app);
        EXPECT_EQ(flags(), c.after);
    }
}

} // namespace
} // namespace tr::test

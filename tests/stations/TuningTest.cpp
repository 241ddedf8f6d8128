// Tuning: each kind of tuning sets the one combination of mode flags that belongs to it, from
// whatever the flags were before.

#include "StationsFixture.hpp"

#include "stations/Lifecycle.hpp"
#include "stations/StationList.hpp"
#include "stations/Tuning.hpp"

namespace tr::test {
namespace {

struct Flags {
    int32_t mode;
    bool custom, isStation, customInternet, searchResults, songSearch;
    bool operator==(const Flags&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "{mode " << f.mode << ", custom " << f.custom << ", isStation " << f.isStation
               << ", customInternet " << f.customInternet << ", searchResults " << f.searchResults
               << ", songSearch " << f.songSearch << "}";
}

class TuningTest : public StationsFixture {
protected:
    PlayerState& p() { return app->stations.player; }
    Flags flags() {
        return {p().stationMode,        p().customStationActive, p().pickIsStation,
                p().customInternetPick, p().searchResultsMode,   p().sequencer.playSearchResult};
    }
    void setFlags(const Flags& f) {
        p().stationMode = f.mode;
        p().customStationActive = f.custom;
        p().pickIsStation = f.isStation;
        p().customInternetPick = f.customInternet;
        p().searchResultsMode = f.searchResults;
        p().sequencer.playSearchResult = f.songSearch;
    }
};

TEST_F(TuningTest, EachTuningSetsItsFlagsWhateverTheyWere) {
    useBuiltInStations(*app);
    // A custom station's own internet station from a directory search, with the song search
    // open: every flag on; and its opposite.
    const Flags allOn{kModeNonFavoritesOnly, true, true, true, true, true};
    const Flags allOff{kModeFavoritesOnly, false, false, false, false, false};
    struct Case {
        const char* what;
        Tuning tuning;
        Flags afterAllOn, afterAllOff;
    };
    const Case cases[] = {
        {"music folder",
         Tuning::musicFolder(2, 0),
         {kModeMusicFolder, false, false, false, false, true},
         {kModeMusicFolder, false, false, false, false, false}},
        {"station list entry",
         Tuning::stationListEntry(3),
         {kModeStationList, true, false, false, false, true},
         {kModeStationList, true, false, false, false, false}},
        {"current station",
         Tuning::currentStation(),
         {kModeStationList, true, false, false, false, true},
         {kModeStationList, true, false, false, false, false}},
        {"internet station",
         Tuning::internetStation(1),
         {kModeInternet, false, true, false, false, true},
         {kModeInternet, false, true, false, false, false}},
        {"directory result",
         Tuning::directoryResult(7),
         {kModeInternet, false, true, false, true, true},
         {kModeInternet, false, true, false, true, false}},
        {"song search result keeps the station's flags",
         Tuning::songSearchResult(4),
         {kModeNonFavoritesOnly, true, false, true, true, true},
         {kModeFavoritesOnly, false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setFlags(allOn);
        tune(*app, c.tuning);
        EXPECT_EQ(flags(), c.afterAllOn);
        setFlags(allOff);
        tune(*app, c.tuning);
        EXPECT_EQ(flags(), c.afterAllOff);
    }

    // Each names its own index and leaves the others.
    p().currentPlaylistIndex = p().currentSongIndex = p().stationListIndex = -9;
    p().internetStationIndex = p().sequencer.searchResultIndex = -9;
    tune(*app, Tuning::musicFolder(2, 5));
    tune(*app, Tuning::internetStation(1));
    tune(*app, Tuning::songSearchResult(4));
    EXPECT_EQ(p().currentPlaylistIndex, 2);
    EXPECT_EQ(p().currentSongIndex, 5);
    EXPECT_EQ(p().stationListIndex, -9);
    EXPECT_EQ(p().internetStationIndex, 1);
    EXPECT_EQ(p().sequencer.searchResultIndex, 4);
}

TEST_F(TuningTest, StationListEntryIsAppliedAndTheCurrentStationIsNot) {
    useBuiltInStations(*app);
    tune(*app, Tuning::stationListEntry(3));
    EXPECT_EQ(p().stationListIndex, 3);
    EXPECT_EQ(app->stations.currentStation, app->stations.stationList[3]);

    // Back to the current station: the copy stays as applied, list edits or not.
    app->stations.stationList[3].rawMIDI = 7;
    tune(*app, Tuning::internetStation(0));
    tune(*app, Tuning::currentStation());
    EXPECT_EQ(p().stationListIndex, 3);
    EXPECT_EQ(app->stations.currentStation.rawMIDI, 50);

    // An entry outside the list applies nothing.
    tune(*app, Tuning::stationListEntry(99));
    EXPECT_EQ(app->stations.currentStation.name, app->stations.stationList[3].name);
}

TEST_F(TuningTest, WithoutASongChangeThePlayingItemKeepsItsDescription) {
    useBuiltInStations(*app);
    // A custom station's own internet station plays.
    p().pickIsStation = true;
    p().customInternetPick = true;
    Tuning first = Tuning::stationListEntry(0);
    first.songChangeFollows = false;
    tune(*app, first);
    EXPECT_EQ(flags(), (Flags{kModeStationList, true, true, true, false, false}));
    EXPECT_EQ(app->stations.currentStation.name, "Tarrowmere Radio");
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

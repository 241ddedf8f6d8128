// Tuning: each kind of tuning sets the one combination of mode flags that belongs to it, from
// whatever the flags were before.

#include "TuningFixture.hpp"

#include "stations/Lifecycle.hpp"
#include "stations/StationList.hpp"

namespace tr::test {
namespace {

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

} // namespace
} // namespace tr::test

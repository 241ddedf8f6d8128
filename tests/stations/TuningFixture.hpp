#pragma once
// The mode flags that a tuning sets, read and written as one value, on the stations' fixture.

#include "StationsFixture.hpp"

#include "stations/Tuning.hpp"

#include <ostream>

namespace tr::test {

struct Flags {
    int32_t mode;
    bool custom, isStation, customInternet, searchResults, songSearch;
    bool operator==(const Flags&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Flags& f) {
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

} // namespace tr::test

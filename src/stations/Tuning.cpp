#include "stations/Tuning.hpp"

#include "app/App.hpp"
#include "stations/StationList.hpp"

namespace tr {
namespace {

struct ModeFlags {
    int32_t stationMode;
    bool customStationActive;
    bool pickIsStation;
    bool searchResultsMode;
};

ModeFlags flagsFor(Tuning::Kind kind) {
    switch (kind) {
    case Tuning::Kind::MusicFolder:
        return {kModeMusicFolder, false, false, false};
    case Tuning::Kind::StationListEntry:
    case Tuning::Kind::CurrentStation:
        // The station's own draw decides whether its next pick is a station.
        return {kModeStationList, true, false, false};
    case Tuning::Kind::InternetStation:
        return {kModeInternet, false, true, false};
    case Tuning::Kind::DirectoryResult:
        return {kModeInternet, false, true, true};
    case Tuning::Kind::SongSearchResult:
        break;
    }
    return {};
}

} // namespace

void tune(App& app, const Tuning& tuning) {
    PlayerState& p = app.stations.player;
    if (tuning.kind == Tuning::Kind::SongSearchResult) {
        // Only while the song search is open; closing it returns to the station tuned.
        p.sequencer.playSearchResult = true;
        p.sequencer.searchResultIndex = tuning.index;
        p.pickIsStation = false;
        return;
    }
    const ModeFlags flags = flagsFor(tuning.kind);
    p.stationMode = flags.stationMode;
    p.customStationActive = flags.customStationActive;
    p.searchResultsMode = flags.searchResultsMode;
    if (tuning.songChangeFollows) {
        // Nothing has been drawn from a custom station's own internet stations yet.
        p.pickIsStation = flags.pickIsStation;
        p.customInternetPick = false;
    }
    switch (tuning.kind) {
    case Tuning::Kind::MusicFolder:
        p.currentPlaylistIndex = tuning.index;
        p.currentSongIndex = tuning.song;
        break;
    case Tuning::Kind::StationListEntry:
        p.stationListIndex = tuning.index;
        applyStation(app, tuning.index);
        break;
    case Tuning::Kind::InternetStation:
    case Tuning::Kind::DirectoryResult:
        p.internetStationIndex = tuning.index;
        break;
    case Tuning::Kind::CurrentStation:
    case Tuning::Kind::SongSearchResult:
        break;
    }
}

} // namespace tr

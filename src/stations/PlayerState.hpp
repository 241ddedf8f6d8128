#pragma once
// The process-wide playback state. Main thread only unless a field says otherwise.
// Each group of fields belongs to the code that defines it; the slots, timing and loudness
// groups are added by the sequencer and the audio code.

#include "library/History.hpp"
#include "stations/CustomStation.hpp"
#include "stations/SequencerState.hpp"

#include <cstdint>

namespace tr {

struct PlayerState {
    // Tuning. The mode flags here and below are set together by tune (stations/Tuning.hpp);
    // pickIsStation and customInternetPick then follow each pick of the selection and loader.
    int32_t stationMode = kModeStationList;
    int32_t currentPlaylistIndex = 0; // folder tuned to in mode 0
    int32_t currentSongIndex = -1;    // in-order walk inside that folder; -1 before the first
    int32_t stationListIndex = 0;     // station-list entry applied last
    int32_t internetStationIndex = 0; // internet station (or directory result) tuned to
    bool customStationActive = false; // draw with the custom-station draw
    bool pickIsStation = false;       // the current pick is an internet station

    // Selection.
    ItemKind currentKind = ItemKind::Midi;
    ItemKind previousKind = ItemKind::Midi;
    bool customInternetPick = false; // the station came from the current custom station's own
    int32_t customInternetIndex = 0; // ... at this index of its internetRadioStations
    bool searchResultsMode = false;  // stations come from the directory search results
    int32_t favoritesFilter = 0;     // 0 all songs, 1 favourites only, 2 non-favourites only
    bool shuffle = true;             // false: local picks follow library order
    int32_t weightedSongCount = 0;   // entries of the last shuffled candidate list
    int32_t selectionAttempts = 0;   // draws of the current selection, at most 10000

    // Song history position (the list itself is StationsState::songHistory).
    int32_t historyPosition = 0; // entry of the item now playing
    int32_t historyCount = 0;    // number of entries

    SequencerState sequencer; // timing and sequencing
};

} // namespace tr

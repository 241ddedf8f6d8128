#pragma once
// The timing and sequencing fields of the playback state: where the playing item stands, when
// it ends, the history walk and the one-off requests. User-interface thread only, except the
// two atomic fields that the release and volume workers share.

#include <atomic>
#include <cstdint>
#include <functional>

namespace tr {

// The history walk: how the song change takes its next item from the song history.
enum class HistoryWalk : int32_t {
    Off = 0,           // the selection picks
    Walking = 1,       // each change takes the next entry of the history
    StepBackAsked = 2, // the next change plays the entry at the history position
};

struct SequencerState {
    double songLength = 0.0;    // seconds, of the current item
    double playPosition = 0.0;  // seconds, refreshed before every end-of-song check
    double startPosition = 0.0; // where the current local item was started; 0 for stations
    // Local item: the position at which it ends. Station: its play time.
    double endTime = 0.0;
    // The playing item's handle (tracker or music slot of the pair not named by loadIntoMain).
    std::atomic<uint32_t> currentStream{0}; // an engine handle
    // 1 while a release worker waits to free the faded-out pair.
    std::atomic<int32_t> releaseInProgress{0};
    HistoryWalk historyNavigation = HistoryWalk::Off;
    bool playSearchResult = false; // every change plays the song search result at the index
    int32_t searchResultIndex = 0;
    bool playGivenSong = false; // one-off request to play that song
    int32_t givenPlaylistIndex = 0;
    int32_t givenSongIndex = 0;
    int32_t silenceRestarts = 0;
    // A station whose position has not moved for `stallLimitSeconds` (of `clock`) has stalled
    // and ends. The clock reads seconds; tests may drive it.
    double stallLimitSeconds = 10.0;
    std::function<double()> clock;
    double stallSince = -1.0;    // clock reading when the position last moved
    double stallPosition = -1.0; // the position it moved to
    uint32_t stallStream = 0;    // the handle those belong to
    // Timer 1 as the user-interface thread served it: the longest gap between two ticks.
    double lastFrameTick = -1.0;
    double longestFrameTickGap = 0.0;
    bool songInfoRefreshRequested = false; // the Song Information window refreshes and clears it
};

} // namespace tr

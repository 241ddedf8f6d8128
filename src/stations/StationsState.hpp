#pragma once
// The process-wide state of this subsystem, a member of the application object: the playback
// state, the station list, the selection's once-only values, and the records of the song
// history, the statistics and the song search that the selection feeds.

#include "library/History.hpp"
#include "library/Search.hpp"
#include "library/Stats.hpp"
#include "stations/CustomStation.hpp"
#include "stations/PlayerState.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace tr {

struct App;

// One entry of a weighted candidate list: the entry stands for the draws below `end` that the
// entries before it do not take, so a song of weight w takes w consecutive draws.
struct WeightedCandidate {
    int32_t playlist = 0;
    int32_t song = 0;
    int64_t end = 0;
};

// Values of the selection that live for the whole process. Main thread only.
struct SelectionState {
    bool kindDrawn = false;                    // the first kind draw has happened
    int32_t rememberedRadio = 0;               // rawRadio before the first kind draw
    bool selectorPicked = false;               // the general selector has made a pick
    bool uniformPicked = false;                // the uniform fallback has made a pick
    bool localMusicEnabled = true;             // music folders are registered
    std::vector<WeightedCandidate> candidates; // reused between picks
    // Stops every playback slot at once: a kind draw that finds a negative total of weights
    // does. Set by startAudio with the engine (without one there is nothing to stop).
    std::function<void(App&)> stopPlayback;
};

struct StationsState {
    PlayerState player;
    // Never empty while the player runs.
    std::vector<CustomStation> stationList;
    // A copy of the entry applied last; list edits leave it alone.
    CustomStation currentStation;
    SelectionState selection;

    std::vector<HistoryEntry> songHistory; // oldest first; grows without limit in memory
    // The history was loaded (or cleared) in this run, so it may replace Song History.json.
    bool songHistoryOwnsFile = false;
    StatsState stats;
    SongSearchState search;
};

} // namespace tr

#pragma once
// Connects the internet radio to stream loading: fills the station hooks of the audio state
// (AudioState::stations) with the internet radio's operations. Call once at start-up, before the
// first station plays; until then stream loading finds no directory results and repairs nothing.

#include "engine/Engine.hpp"
#include "radio/StreamTags.hpp"

namespace tr {

struct App;

// openUrlStream: the engine's URL stream with RadioState::requestTimeout as its start limit.
// resolvePlaylist: resolvePlaylistUrl. repairStationUrl and adoptRepairedUrl: the two halves
// of findUpdatedStationUrl (the search on the loader worker, the list change after it).
// useDirectoryResult: the result's address and name, and addRecentStation of it.
// directoryResultCount: the number of directory results. readStationMetadata: recordOpenedStation
// and readStreamTags of the new stream (station tags on).
void installStationHooks(App& app);

// The tags an engine URL stream holds now (empty for any other handle).
StreamTags engineStreamTags(const engine::AudioEngine& engine, engine::Handle stream);
// readStreamTags (radio/StreamTags.hpp) for an engine stream opened by createUrlStream(); a
// handle that is no longer valid gives the fallbacks.
void readStreamTags(App& app, const engine::AudioEngine& engine, engine::Handle stream,
                    bool skipStationTags);

} // namespace tr

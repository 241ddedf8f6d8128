#pragma once
// Connects the internet radio to stream loading: fills the station hooks of the audio state
// (AudioState::stations) with this folder's operations. Call once at start-up, before the first
// station plays; until then stream loading finds no directory results and repairs nothing.

namespace tr {

struct App;

// openUrlStream: the engine's URL stream with RadioState::requestTimeout as its start limit.
// resolvePlaylist: resolvePlaylistUrl. repairStationUrl and adoptRepairedUrl: the two halves
// of findUpdatedStationUrl (the search on the loader worker, the list change after it).
// useDirectoryResult: the result's address and name, and addRecentStation of it.
// directoryResultCount: the number of directory results. readStationMetadata: recordOpenedStation
// and readStreamTags of the new stream (station tags on).
void installStationHooks(App& app);

} // namespace tr

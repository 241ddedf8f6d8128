#pragma once
// songInfo.txt: what the player plays, for the companion game. Binary, little-endian, in this
// order: the title's length (u32) and bytes, the subtitle's length (u32) and bytes, then the
// position (f64 s), the length (u64 bytes), the length (f64 s), the position (u64 bytes), the
// applied volume (f32), the favourite count, FADE_DURATION_MS, rawFav, rawMIDI, rawMP3,
// rawTracker, rawRadio, songsBeforeSoundfontChange, songPlayDurationMin, songPlayDurationMax,
// iSongPlayDurationMin, iSongPlayDurationMax, the loaded song's index and its playlist's index
// (i32 each), the fade-out start and the start position (f64 s), and the station mode (i32):
// 120 bytes beside the two texts. User-interface thread only.

#include <string>

namespace tr {

struct App;
struct SongInfoRecord;

// Copies what plays now into the song information record.
void fillSongInfo(App& app);

// The file's bytes for `record`.
std::string formatSongInfo(const SongInfoRecord& record);

// Writes the record to songInfo.txt in the channel folder: one write into a temporary file,
// then a rename, so the game never reads a file half written. Not flushed to disk: it is
// rewritten many times a second. False, with "Unable to open file for writing: <path>" on
// standard error, when it cannot be written.
bool writeSongInfo(App& app);

} // namespace tr

#pragma once
// The title, artist and album a local song's own tags name: ID3, MP4, Vorbis and FLAC tags
// through FFmpeg, a tracker module's title and artist through libopenmpt. MIDI files give none.
// Reads the file; any thread.

#include <string>

namespace tr {

struct SongTags {
    std::string title, artist, album; // each empty when the file does not name it
};

// Empty tags for a file that cannot be read or holds none.
SongTags readSongTags(const std::string& path);

} // namespace tr

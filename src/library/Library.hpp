#pragma once
// The music library model: songs, playlists (one per music folder) and the library counts.
//
// Paths and album names are kept as the bytes the file system gives (Linux file names need not
// be valid UTF-8); they are escaped only when written to a stored file (Text.hpp).
// Other code addresses a song by (playlist index, song index), valid until the next rebuild.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

// How a song is played. A stored file may hold any other value; it is kept as read.
enum class MusicType : int32_t { Midi = 0, Mp3 = 1, Tracker = 2 };

struct Song {
    std::string songPath; // full path, file-system bytes
    int32_t isFavorite = 0;
    int32_t playCount = 0;
    int32_t favoriteCount = 0; // extra copies in the weighted choice
    MusicType musicType = MusicType::Midi;
};

struct Playlist {
    std::string albumName;   // the music folder's own name
    std::vector<Song> songs; // every song below the folder, in walk order
    int32_t songTotal = 0;   // == songs.size(), set whenever the playlist is built
    int32_t iRadioMode = 0;  // non-zero: the playlist is one more internet-radio channel
    int32_t favoriteCount = 0;
    int32_t isFavorite = 0;
};

// The library: playlists in library order.
using Library = std::vector<Playlist>;

struct LibraryCounts {
    int32_t songCount = 0;
    int32_t playlistCount = 0;
    int32_t playableSongCount = 0; // musicType 0, 1 or 2
    int32_t midiSongCount = 0;
    int32_t mp3SongCount = 0;
    int32_t trackerSongCount = 0;
    int32_t favoriteSongCount = 0; // favoriteCount > 0
    int32_t internetStationCount = 0;
};

// `extension` is already lower-cased and holds its dot (".mid"). Nothing for other extensions.
std::optional<MusicType> musicTypeForExtension(std::string_view extension);

// True for the types 0, 1 and 2.
bool isPlayableType(MusicType type);

// The part of `path` after its last "\" or "/" (the whole path when there is none).
std::string_view fileNameOf(std::string_view path);

// Display title of a song: "C:\Music\my_songName.mid" gives "My Song Name". The title holds at
// most capacity - 2 characters so that it and a terminator fit `capacity` (callers pass 255 or
// 256). A name without a dot past its first character gives "".
std::string songTitleFromPath(std::string_view path, std::size_t capacity = 256);

// Counts of the songs and playlists of `library`; `internetStationCount` is left 0.
LibraryCounts countLibrary(const Library& library);

} // namespace tr

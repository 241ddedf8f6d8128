#include "library/Library.hpp"

#include <cstring>

namespace tr {

std::optional<MusicType> musicTypeForExtension(std::string_view extension) {
    struct Entry {
        std::string_view extension;
        MusicType type;
    };
    static constexpr Entry table[] = {
        {".midi", MusicType::Midi},   {".mid", MusicType::Midi},    {".mp3", MusicType::Mp3},
        {".m4a", MusicType::Mp3},     {".flac", MusicType::Mp3},    {".mod", MusicType::Tracker},
        {".xm", MusicType::Tracker},  {".s3m", MusicType::Tracker}, {".it", MusicType::Tracker},
        {".mtm", MusicType::Tracker},
    };
    for (const Entry& e : table)
        if (e.extension == extension)
            return e.type;
    return std::nullopt;
}

bool isPlayableType(MusicType type) {
    return type == MusicType::Midi || type == MusicType::Mp3 || type == MusicType::Tracker;
}

std::string_view fileNameOf(std::string_view path) {
    // This runs for every song in the whole-library passes: search with the library's
    // vectorised memrchr rather than a loop over a set of separators.
    const char* begin = path.data();
    const char* end = begin + path.size();
    if (path.empty())
        return path;
    const void* slash = ::memrchr(begin, '/', path.size());
    const char* start = slash ? static_cast<const char*>(slash) + 1 : begin;
    if (const void* back = ::memrchr(start, '\\', std::size_t(end - start)))
        start = static_cast<const char*>(back) + 1;
    return std::string_view(start, std::size_t(end - start));
}

std::string songTitleFromPath(std::string_view path, std::size_t capacity) {
    std::string_view name = fileNameOf(path);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    name = name.substr(0, dot);

    // The copy stops once capacity - 3 characters are written; a space-and-capital step may
    // pass that mark by one, which still leaves room for a terminator.
    const std::size_t limit = capacity >= 3 ? capacity - 3 : 0;
    std::string title;
    title.reserve(name.size() + 8);
    bool capitalise = true;
    for (char c : name) {
        if (title.size() >= limit)
            break;
        if (capitalise) {
            title += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
            capitalise = false;
        } else if (c == '_') {
            title += ' ';
            capitalise = true;
        } else if (c >= 'A' && c <= 'Z') {
            title += ' ';
            title += c;
        } else {
            title += c;
        }
    }
    return title;
}

LibraryCounts countLibrary(const Library& library) {
    LibraryCounts counts;
    std::size_t songs = 0;
    for (const Playlist& playlist : library) {
        songs += playlist.songs.size();
        for (const Song& song : playlist.songs) {
            switch (song.musicType) {
            case MusicType::Midi:
                ++counts.midiSongCount;
                break;
            case MusicType::Mp3:
                ++counts.mp3SongCount;
                break;
            case MusicType::Tracker:
                ++counts.trackerSongCount;
                break;
            }
            if (song.favoriteCount > 0)
                ++counts.favoriteSongCount;
        }
    }
    counts.playableSongCount = counts.midiSongCount + counts.mp3SongCount + counts.trackerSongCount;
    counts.songCount = int32_t(songs);
    counts.playlistCount = int32_t(library.size());
    return counts;
}

} // namespace tr

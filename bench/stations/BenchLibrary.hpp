#pragma once
// The benchmark library: 1,000 folders of 100 songs with paths of a usual length, the three
// kinds in turn, and every hundredth song a favourite of count 10.

#include "library/Library.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tr::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

inline double percentile95(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() * 95 / 100];
}

constexpr int kPlaylists = 1000;
constexpr int kSongsPerPlaylist = 100;

inline Library makeBenchLibrary(const std::string& root) {
    static const char* const extensions[] = {".mid", ".mp3", ".xm"};
    static const char* const words[] = {"Rock",    "Jazz",  "Blues",       "Night_Drive",
                                        "Sunrise", "Ocean", "City_Lights", "Echoes"};
    Library library(kPlaylists);
    for (int p = 0; p < kPlaylists; ++p) {
        Playlist& playlist = library[size_t(p)];
        playlist.albumName = "Album " + std::to_string(p) + " " + words[p % 8];
        for (int s = 0; s < kSongsPerPlaylist; ++s) {
            Song song;
            song.songPath = root + "/" + playlist.albumName + "/" + std::to_string(s) + " - " +
                            words[(p + s) % 8] + "_Song_Title" + extensions[s % 3];
            song.musicType = static_cast<MusicType>(s % 3);
            if (s == 0) {
                song.isFavorite = 1;
                song.favoriteCount = 10;
            }
            playlist.songs.push_back(std::move(song));
        }
        playlist.songTotal = kSongsPerPlaylist;
    }
    return library;
}

} // namespace tr::bench

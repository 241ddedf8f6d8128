#include "library/FavoriteSteps.hpp"

#include "library/LibraryState.hpp"

#include <limits>

namespace tr {
namespace {

int32_t plusOne(int32_t value) {
    return value == std::numeric_limits<int32_t>::max() ? value : value + 1;
}
int32_t minusOne(int32_t value) {
    return value == std::numeric_limits<int32_t>::min() ? value : value - 1;
}

} // namespace

Song* songAt(Library& library, int32_t playlistIndex, int32_t songIndex) {
    Playlist* playlist = playlistAt(library, playlistIndex);
    if (!playlist || songIndex < 0 || std::size_t(songIndex) >= playlist->songs.size())
        return nullptr;
    return &playlist->songs[std::size_t(songIndex)];
}

Playlist* playlistAt(Library& library, int32_t playlistIndex) {
    if (playlistIndex < 0 || std::size_t(playlistIndex) >= library.size())
        return nullptr;
    return &library[std::size_t(playlistIndex)];
}

void favoriteCountUp(Song& song) {
    song.isFavorite = 1;
    song.favoriteCount = plusOne(song.favoriteCount);
}

void favoriteCountDown(Song& song, StepSource source) {
    if (source == StepSource::DisplayControl) {
        if (song.favoriteCount > 0) {
            --song.favoriteCount;
            song.isFavorite = song.favoriteCount > 0 ? 1 : 0;
        }
        return;
    }
    song.favoriteCount = minusOne(song.favoriteCount);
    if (song.favoriteCount <= 0) {
        song.favoriteCount = 0;
        song.isFavorite = 0;
    }
}

void setFavoriteCount(Song& song, int32_t value) {
    song.favoriteCount = value;
    song.isFavorite = value >= 1 ? 1 : 0;
}

void favoriteCountUp(Playlist& playlist) {
    playlist.isFavorite = 1;
    playlist.favoriteCount = plusOne(playlist.favoriteCount);
}

void favoriteCountDown(Playlist& playlist) {
    playlist.favoriteCount = minusOne(playlist.favoriteCount);
    if (playlist.favoriteCount <= 0)
        playlist.isFavorite = 0;
}

void playlistCountUpOnly(Playlist& playlist) {
    playlist.favoriteCount = plusOne(playlist.favoriteCount);
}

void playlistCountDownOnly(Playlist& playlist) {
    playlist.favoriteCount = minusOne(playlist.favoriteCount);
}

void stationFavoriteCountUp(int32_t& favorite, int32_t& favoriteCount) {
    favorite = 1;
    favoriteCount = plusOne(favoriteCount);
}

void stationFavoriteCountDown(int32_t& favorite, int32_t& favoriteCount) {
    favoriteCount = minusOne(favoriteCount);
    if (favoriteCount <= 0)
        favorite = 0;
}

void setStationFavoriteCount(int32_t& favorite, int32_t& favoriteCount, int32_t value) {
    favoriteCount = value;
    favorite = value > 0 ? 1 : 0;
}

void clearLibraryFavorites(LibraryState& library) {
    for (Playlist& playlist : library.playlists) {
        playlist.isFavorite = 0;
        playlist.favoriteCount = 0;
        for (Song& song : playlist.songs) {
            song.isFavorite = 0;
            song.favoriteCount = 0;
        }
    }
    library.favorites.clear();
    library.counts.favoriteSongCount = 0;
}

} // namespace tr

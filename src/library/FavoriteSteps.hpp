#pragma once
// One step of a favourite count, up or down, on a song, a playlist or an internet station, and
// clearing every favourite. The caller picks the target (the current song, its playlist, or the
// current station in internet-radio mode); songAt and playlistAt give nothing for an index pair
// that names nothing, and the step is then skipped. Counts saturate at the 32-bit limits.
// Main thread only.

#include "library/Library.hpp"

#include <cstdint>

namespace tr {

struct LibraryState;

// Where a step down comes from: a display control leaves a count of 0 alone; an action binding
// clears the favourite.
enum class StepSource { DisplayControl, ActionBinding };

Song* songAt(Library& library, int32_t playlistIndex, int32_t songIndex);
Playlist* playlistAt(Library& library, int32_t playlistIndex);

void favoriteCountUp(Song& song);
void favoriteCountDown(Song& song, StepSource source);
void setFavoriteCount(Song& song, int32_t value);

void favoriteCountUp(Playlist& playlist);
void favoriteCountDown(Playlist& playlist);
// The further display controls step only the count of an internet-radio playlist.
void playlistCountUpOnly(Playlist& playlist);
void playlistCountDownOnly(Playlist& playlist);

// An internet station's `favorite` and `favoriteCount`; its count may go below 0.
void stationFavoriteCountUp(int32_t& favorite, int32_t& favoriteCount);
void stationFavoriteCountDown(int32_t& favorite, int32_t& favoriteCount);
void setStationFavoriteCount(int32_t& favorite, int32_t& favoriteCount, int32_t value);

// Clears the favourites of every playlist and song, empties the favourites list and sets
// favoriteSongCount to 0. Play counts and iRadioMode stay. The stations and the weighted song
// count are the caller's.
void clearLibraryFavorites(LibraryState& library);

} // namespace tr

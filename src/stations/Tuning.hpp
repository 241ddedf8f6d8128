#pragma once
// What the player is tuned to, and the one operation that sets the playback state's mode flags
// for it (stationMode, customStationActive, pickIsStation, customInternetPick,
// searchResultsMode and the song search's playSearchResult). Main thread only.
//
// After a tuning the song change that usually follows makes its pick: the selection, the
// history replay and the loader then set pickIsStation and customInternetPick for each pick
// (a custom station alternates between songs and its own internet stations), and the song
// search view sets playSearchResult while it is open. Those are the pick's flags, not a
// tuning, and stay where the pick is made. So does the favourites filter, which moves
// stationMode between the station list's modes 1 to 3 and tunes nothing.

#include <cstdint>

namespace tr {

struct App;

struct Tuning {
    enum class Kind {
        MusicFolder,      // one folder of the library, walked in order
        StationListEntry, // an entry of the station list, applied as the current station
        CurrentStation,   // back to the entry applied last, as it was applied
        InternetStation,  // an entry of the user's internet station list
        DirectoryResult,  // a result of the directory search
        SongSearchResult, // a result of the song search; the station stays tuned beneath it
    };
    Kind kind = Kind::CurrentStation;
    int32_t index = 0; // the folder, entry, station or result
    int32_t song = -1; // MusicFolder: the in-order walk's position, -1 before the first song
    // False when no song change follows: the item playing stays, and so do pickIsStation and
    // customInternetPick, which describe it.
    bool songChangeFollows = true;

    static Tuning musicFolder(int32_t playlist, int32_t song) {
        return {Kind::MusicFolder, playlist, song};
    }
    static Tuning stationListEntry(int32_t entry) { return {Kind::StationListEntry, entry}; }
    static Tuning currentStation() { return {Kind::CurrentStation}; }
    static Tuning internetStation(int32_t station) { return {Kind::InternetStation, station}; }
    static Tuning directoryResult(int32_t result) { return {Kind::DirectoryResult, result}; }
    static Tuning songSearchResult(int32_t result) { return {Kind::SongSearchResult, result}; }
};

// Sets the mode flags and the index for `tuning`, always as one consistent combination:
//
//   tuning            stationMode  custom  isStation  customInternet  searchResults
//   music folder           0        false    false        false          false
//   station list entry     1        true     false        false          false
//   current station        1        true     false        false          false
//   internet station       4        false    true         false          false
//   directory result       4        false    true         false          true
//
// A station-list entry is also applied (an index outside the list applies nothing). A song
// search result sets playSearchResult and its index and clears pickIsStation; the station's
// own flags stay. The caller changes the song.
void tune(App& app, const Tuning& tuning);

} // namespace tr

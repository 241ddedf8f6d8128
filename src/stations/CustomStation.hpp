#pragma once
// A station of the station list: the built-in stations and the user's own. Its weights steer
// the custom-station draw: a local part (the whole library under kind weights), a keyword part
// (songs found by its keywords) and an internet part (its own internet stations).

#include "radio/RadioTypes.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tr {

struct CustomStation {
    std::string name; // shown in lists; the editor's key (exact, case-sensitive)
    // Kind weights of the local part; -1 keeps the global setting of the same name.
    int32_t rawFav = -1;
    int32_t rawMIDI = -1;
    int32_t rawMP3 = -1;
    int32_t rawTracker = -1;
    int32_t rawRadio = -1;
    int32_t favoriteOnly = 0;    // 0 all songs, 1 favourites only, 2 non-favourites; always applied
    int32_t rawLocalValue = 100; // weight of the local part
    bool localMusicAvailable = true;
    int32_t rawKeyword = 0;  // weight of the keyword part
    int32_t rawInternet = 0; // weight of the internet part
    std::vector<std::string> localMusicKeywords;
    std::vector<InternetStation> internetRadioStations;

    bool operator==(const CustomStation&) const = default;
};

// Station modes (`stationMode`).
inline constexpr int32_t kModeMusicFolder = 0;
inline constexpr int32_t kModeStationList = 1;
inline constexpr int32_t kModeFavoritesOnly = 2;    // the station list, favourites filter 1
inline constexpr int32_t kModeNonFavoritesOnly = 3; // the station list, favourites filter 2
inline constexpr int32_t kModeInternet = 4;

} // namespace tr

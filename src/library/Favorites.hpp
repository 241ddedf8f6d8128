#pragma once
// The favourites list: the portable form of the song favourites, written to favorite.json and
// laid over a freshly scanned library by file name. The live truth is in the library's songs.

#include <cstdint>
#include <string>
#include <vector>

namespace tr {

struct FavoriteEntry {
    int32_t songType = 0;  // 1 MIDI, 3 MP3, 4 tracker, 0 other
    int32_t songIndex = 0; // kept and written, never used to find the song again
    int32_t plistIndex = 0;
    int32_t favoriteCount = 0;
    std::string songPath; // at most kFavoritePathLimit bytes
};

inline constexpr std::size_t kFavoritePathLimit = 259;

using FavoritesList = std::vector<FavoriteEntry>;

} // namespace tr

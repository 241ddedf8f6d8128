#include "ui/CurrentItem.hpp"

#include "app/App.hpp"
#include "library/Library.hpp"

#include <utility>

namespace tr {

bool internetStationPlaying(const App& app) {
    return app.stations.player.currentKind == 3;
}

const Song* currentSong(const App& app) {
    if (internetStationPlaying(app) || app.audio.currentSongPath.empty())
        return nullptr;
    const auto& lists = app.library.playlists;
    const int p = app.audio.loadedPlaylistIndex, s = app.audio.loadedSongIndex;
    if (p < 0 || p >= static_cast<int>(lists.size()))
        return nullptr;
    const auto& songs = lists[static_cast<size_t>(p)].songs;
    if (s < 0 || s >= static_cast<int>(songs.size()))
        return nullptr;
    return &songs[static_cast<size_t>(s)];
}

Song* currentSong(App& app) {
    return const_cast<Song*>(currentSong(std::as_const(app)));
}

std::string currentSoundfontFileName(const App& app) {
    const auto& f = app.audio.soundfonts;
    if (f.currentSoundfontIndex < 0 || f.currentSoundfontIndex >= static_cast<int>(f.list.size()))
        return {};
    return std::string(fileNameOf(f.list[static_cast<size_t>(f.currentSoundfontIndex)]));
}

} // namespace tr

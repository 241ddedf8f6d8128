#include "stations/NowPlaying.hpp"

#include "app/App.hpp"

#include <utility>

namespace tr {

bool internetStationPlaying(const App& app) {
    return app.stations.player.currentKind == ItemKind::InternetStation;
}

bool trackerPlaying(const App& app) {
    return app.stations.player.currentKind == ItemKind::Tracker;
}

bool midiPlaying(const App& app) {
    return app.stations.player.currentKind == ItemKind::Midi;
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

const InternetStation* currentInternetStation(const App& app) {
    const PlayerState& p = app.stations.player;
    if (!internetStationPlaying(app) || p.searchResultsMode || p.customInternetPick)
        return nullptr;
    const auto& list = app.radio.internetStations;
    const int i = p.internetStationIndex;
    return i >= 0 && i < static_cast<int>(list.size()) ? &list[static_cast<size_t>(i)] : nullptr;
}

InternetStation* currentInternetStation(App& app) {
    return const_cast<InternetStation*>(currentInternetStation(std::as_const(app)));
}

} // namespace tr

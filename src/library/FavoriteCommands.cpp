#include "library/FavoriteCommands.hpp"

#include "app/App.hpp"
#include "library/FavoriteSteps.hpp"

namespace tr {
namespace {

Song* currentSong(App& app) {
    return songAt(app.library.playlists, app.audio.loadedPlaylistIndex, app.audio.loadedSongIndex);
}

InternetStation* currentStation(App& app) {
    int32_t index = app.stations.player.internetStationIndex;
    auto& stations = app.radio.internetStations;
    if (index < 0 || std::size_t(index) >= stations.size())
        return nullptr;
    return &stations[std::size_t(index)];
}

bool internetRadioMode(const App& app) {
    return app.stations.player.pickIsStation;
}

} // namespace

void favoriteCountUp(App& app) {
    if (internetRadioMode(app))
        return;
    if (Song* song = currentSong(app))
        favoriteCountUp(*song);
}

void favoriteCountDown(App& app) {
    if (internetRadioMode(app))
        return;
    if (Song* song = currentSong(app))
        favoriteCountDown(*song, StepSource::ActionBinding);
}

void setFavoriteCount(App& app, int32_t value) {
    if (internetRadioMode(app)) {
        if (InternetStation* station = currentStation(app))
            setStationFavoriteCount(station->favorite, station->favoriteCount, value);
        return;
    }
    if (Song* song = currentSong(app))
        setFavoriteCount(*song, value);
}

void clearAllFavorites(App& app) {
    for (InternetStation& station : app.radio.internetStations) {
        station.favorite = 0;
        station.favoriteCount = 0;
    }
    clearLibraryFavorites(app.library);
    app.stations.player.weightedSongCount = 0;
}

} // namespace tr

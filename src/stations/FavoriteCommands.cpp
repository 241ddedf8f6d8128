#include "stations/FavoriteCommands.hpp"

#include "app/App.hpp"
#include "library/FavoriteSteps.hpp"
#include "stations/NowPlaying.hpp"

namespace tr {

void favoriteCountUp(App& app) {
    if (internetStationPlaying(app))
        return;
    if (Song* song = currentSong(app)) {
        favoriteCountUp(*song);
        app.library.favoriteEdits += 1;
    }
}

void favoriteCountDown(App& app) {
    if (internetStationPlaying(app))
        return;
    if (Song* song = currentSong(app)) {
        favoriteCountDown(*song, StepSource::ActionBinding);
        app.library.favoriteEdits += 1;
    }
}

void setFavoriteCount(App& app, int32_t value) {
    if (internetStationPlaying(app)) {
        if (InternetStation* station = currentInternetStation(app))
            setStationFavoriteCount(station->favorite, station->favoriteCount, value);
        return;
    }
    if (Song* song = currentSong(app)) {
        setFavoriteCount(*song, value);
        app.library.favoriteEdits += 1;
    }
}

int32_t currentFavoriteCount(const App& app) {
    if (internetStationPlaying(app)) {
        const InternetStation* station = currentInternetStation(app);
        return station ? station->favoriteCount : 0;
    }
    const Song* song = currentSong(app);
    return song ? song->favoriteCount : 0;
}

void clearAllFavorites(App& app) {
    for (InternetStation& station : app.radio.internetStations) {
        station.favorite = 0;
        station.favoriteCount = 0;
    }
    clearLibraryFavorites(app.library);
    app.library.favoriteEdits += 1;
    app.stations.player.weightedSongCount = 0;
}

} // namespace tr

#pragma once
// The favourite commands of the action bindings and the Favorite Options window, on the current
// song (the one loaded last for playing) or, in internet-radio mode, the current internet
// station. A target that names nothing (no song loaded, indices from before a rebuild) leaves
// everything untouched. Main thread only.

#include <cstdint>

namespace tr {

struct App;

// Action bindings: the current song only, and nothing in internet-radio mode.
void favoriteCountUp(App& app);
void favoriteCountDown(App& app);

// The Favorite Options window: the current internet station in internet-radio mode, else the
// current song.
void setFavoriteCount(App& app, int32_t value);

// The count setFavoriteCount acts on: the current internet station's in internet-radio mode,
// else the current song's; 0 when the target names nothing.
int32_t currentFavoriteCount(const App& app);

// Clears every favourite: stations, playlists, songs and the favourites list; the weighted song
// count and favoriteSongCount become 0. Play counts and iRadioMode stay.
void clearAllFavorites(App& app);

} // namespace tr

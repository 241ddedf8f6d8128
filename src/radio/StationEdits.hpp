#pragma once
// The user's edits of the internet station list in its window: renaming, deleting and moving
// stations. The station tuned to (and the one whose stream plays) stays the same station
// whatever moves around it. User-interface thread only.

#include <string>

namespace tr {

struct App;

// The station's name becomes `name`, cut to 255 bytes. Nothing for an index outside the list.
void renameInternetStation(App& app, int index, const std::string& name);

// Removes the station; `internetStationCount` follows. Nothing for an index outside the list.
void deleteInternetStation(App& app, int index);

// Swaps the station with its neighbour before (`step` -1) or after (+1) it. Returns the
// station's index afterwards: `index` itself at either end of the list.
int moveInternetStation(App& app, int index, int step);

} // namespace tr

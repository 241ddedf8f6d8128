#pragma once
// The two ways a station enters the user's internet station list: by a typed address and from
// a directory search result. Their window shows the list; these are the operations behind its
// buttons. User-interface thread only (they show message boxes); they block while they probe.

#include <string>

namespace tr {

struct App;

// "Add URL": every stream address of `address` (the entries of a playlist address, else the
// address itself) that is new to the list and opens is added under the station name its stream
// announces. Refusals and failures are shown as message boxes. Returns how many were added.
// The list is not saved.
int addStationByUrl(App& app, const std::string& address);

// "Add Station": adds directory result `index` (its address resolved from a playlist) unless
// an entry already has that address, and saves InternetStations.json. True when it was added.
bool addStationFromSearchResult(App& app, int index);

} // namespace tr

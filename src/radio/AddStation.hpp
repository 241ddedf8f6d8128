#pragma once
// The two ways a station enters the user's internet station list: by a typed address and from
// a directory search result. Their window shows the list; these are the operations behind its
// buttons. User-interface thread only (they show message boxes); they block while they probe.

#include <functional>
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

// The panel's "Add Station" cell: the same addition without any message box, its playlist
// download on a worker. `added` runs on the user-interface thread once a station was added and
// saved; nothing happens for an index outside the results or an address already listed.
void addStationFromPanel(App& app, int index, std::function<void(App&)> added);

} // namespace tr

#pragma once
// The two ways a station enters the user's internet station list: by a typed address and from
// a directory search result. Their window shows the list; these are the operations behind its
// buttons. User-interface thread only (they show message boxes); they block while they probe.

#include "radio/RadioTypes.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tr {

struct App;

// "Add URL": every stream address of `address` (the entries of a playlist address, else the
// address itself) that is new to the list and opens is added under the station name its stream
// announces. Refusals and failures are shown as message boxes. Returns how many were added.
// The list is not saved.
int addStationByUrl(App& app, const std::string& address);

// The two halves of addStationByUrl for a window that probes on a worker. The probes (any
// thread): the stream addresses of `address`, each opened unless `listedUrls` holds it.
struct TypedAddressEntry {
    std::string url;
    bool probed = false; // it was not listed when the probes started
    bool opened = false;
    std::string name; // the station name its stream announces
};
std::vector<TypedAddressEntry> probeTypedAddress(App& app, const std::string& address,
                                                 const std::vector<std::string>& listedUrls);
// Then, on the user-interface thread, the additions and their message boxes, in order. Returns
// how many were added.
int addProbedStations(App& app, const std::vector<TypedAddressEntry>& entries);

// "Add Station": adds directory result `index` (its address resolved from a playlist) unless
// an entry already has that address, and saves InternetStations.json. True when it was added.
bool addStationFromSearchResult(App& app, int index);
// Its second half, once the result's address is resolved to `url` (user-interface thread).
bool addResolvedStation(App& app, const DirectoryStation& result, const std::string& url);

// The panel's "Add Station" cell: the same addition without any message box, its playlist
// download on a worker. `added` runs on the user-interface thread once a station was added and
// saved; nothing happens for an index outside the results or an address already listed.
void addStationFromPanel(App& app, int index, std::function<void(App&)> added);

} // namespace tr

#pragma once
// Testing the user's internet stations, split for the window that runs the tests: the network
// part (playlist resolution, the stream probes, the directory search of a repair) runs on a
// worker and changes nothing; the user-interface thread then applies the answer to the station
// it was made for, which the user may have moved or deleted meanwhile.

#include <functional>
#include <string>
#include <vector>

namespace tr {

struct App;

// One address opened as a station stream, after resolving a playlist address to its first
// stream address.
struct StationProbe {
    bool opened = false;
    std::string name; // the station name the stream announces, "Unknown Station" without one
};

// Any thread; blocks for as long as the download and the probe take.
StationProbe probeStation(App& app, const std::string& url);

// The whole check of one station for "Test All URL's".
struct StationCheck {
    std::string name, url; // the station as it was when the check started
    StationProbe probe;    // its own address
    // When its address did not open: the first directory result of the same name (or the same
    // address) that lies at another stream address and opens, resolved; "" when none does.
    std::string repairUrl;
};

// Probes the station and, when that fails, runs `searching` (so the window can say so) and
// looks for a repair in a search of its own: the shared directory results stay as they are.
// Any thread.
StationCheck checkStation(App& app, const std::string& name, const std::string& url,
                          const std::function<void()>& searching = {});

struct CheckCounts {
    int good = 0, bad = 0, updated = 0;
};

// Applies a check to its station (user-interface thread): a station that opened loses a
// broken mark (-1 becomes 0, positive counts stay) and takes the announced name; one that did
// not is marked broken, unless the repair's address opened: the station then moves there and
// is no longer broken. Adds to `counts` and returns the status messages in order ("Station
// good: ...", "Failed to load: ...", "Updated URL for: ...", "Station updated and working:
// ..."). A station no longer in the list is left alone and counts nothing.
std::vector<std::string> applyStationCheck(App& app, const StationCheck& check, int index,
                                           CheckCounts& counts);

// "Test URL" applied (user-interface thread): a probe that failed shows "Failed to load URL: "
// with the address and marks the station broken; one that opened renames it. False when the
// station is no longer in the list.
bool applyStationTest(App& app, const std::string& name, const std::string& url, int index,
                      const StationProbe& probe);

// The entry of the internet station list that is the station `name` at `url`: `index` when it
// still holds it, else the first entry that does; -1 when none does.
int findInternetStation(const App& app, const std::string& name, const std::string& url, int index);

} // namespace tr

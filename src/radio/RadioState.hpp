#pragma once
// The process-wide state of this subsystem, a member of the application object.

#include "radio/RadioTypes.hpp"

#include <vector>

namespace tr {

struct RadioState {
    // The user's internet station list, in the user's order (InternetStations.json). Its length
    // is also kept as the library count `internetStationCount`.
    std::vector<InternetStation> internetStations;
    // The directory results played last, newest first, at most 100, no two with one url
    // (RecentStations.json).
    std::vector<DirectoryStation> recentStations;
};

} // namespace tr

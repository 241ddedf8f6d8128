#pragma once
// The process-wide state of this subsystem, a member of the application object.

#include "radio/RadioTypes.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace tr {

// The station a stream was opened for, as it was tuned at that moment. The tuning indices may
// move on afterwards (a failed station hands over to the next; a repair search resets the
// results view), so the panel names the station of the stream that plays from this.
struct OpenedStation {
    uint32_t stream = 0; // the engine handle; 0 while none was opened
    std::string name, country, state;
    std::vector<std::string> tags;
    int listIndex = -1; // entry of the internet station list, -1 for another source
};

struct RadioState {
    // The user's internet station list, in the user's order (InternetStations.json). Its length
    // is also kept as the library count `internetStationCount`.
    std::vector<InternetStation> internetStations;
    // The directory results played last, newest first, at most 100, no two with one url
    // (RecentStations.json).
    std::vector<DirectoryStation> recentStations;
    // The two files were read in this run (or found absent, or the user changed the list): the
    // exit may replace them.
    bool internetStationsOwnFile = false;
    bool recentStationsOwnFile = false;

    // --- The radio directory (radio/Directory.hpp). ---------------------------------------------
    // Settings: the directory's mirrors (scheme and host, no trailing slash) and the time limit
    // of every directory request, playlist download and station probe.
    std::vector<std::string> directoryMirrors = {"https://de2.api.radio-browser.info",
                                                 "https://fi1.api.radio-browser.info",
                                                 "https://de1.api.radio-browser.info"};
    std::chrono::milliseconds requestTimeout{10000};

    // The results lock: protects `directoryResults`. Held only for short reads and changes,
    // never across a request, so the panel can draw while a search waits on the network.
    mutable std::mutex resultsLock;
    std::vector<DirectoryStation> directoryResults;
    // Serialises whole searches (the type-ahead thread and window commands may overlap).
    std::mutex searchLock;

    // The mirrors that answered the one-time reachability probe, in mirror-list order.
    std::once_flag reachableOnce;
    std::vector<std::string> reachableMirrors;
    // Chooses among them; its own generator, so that choosing disturbs no other random user.
    std::mutex mirrorLock; // protects mirrorRandom
    std::mt19937 mirrorRandom{std::random_device{}()};

    // The repairs of stations that failed to open while playing (repairStationUrl): per station
    // the repairs in a row that found nothing and the time before which it is not repaired
    // again; the run's count of such repairs; which bound has been reported.
    struct RepairBackoff {
        int failures = 0;
        std::chrono::steady_clock::time_point notBefore{};
    };
    std::mutex repairLock; // protects the fields below
    std::map<std::string, RepairBackoff> repairBackoff;
    int failedRepairs = 0;
    bool repairLimitReported = false;
    bool repairUnreachableReported = false;

    // --- The stream display texts of the station being played (radio/StreamTags.hpp). ---------
    std::string stationName; // at most 127 bytes
    std::string songTitle;   // at most 127 bytes
    std::string description; // at most 255 bytes
    std::string genre;       // at most 127 bytes
    // The main window's own copy of the station name (at most 254 bytes), refreshed by timer 4.
    std::string windowStationName;
    OpenedStation openedStation;
};

} // namespace tr

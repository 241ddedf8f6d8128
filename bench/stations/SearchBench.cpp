// The local song search over 100,000 songs. Target: under 10 ms per query. The reference is a
// plain loop of substring tests over lower-cased paths prepared beforehand.

#include "BenchLibrary.hpp"

#include "app/App.hpp"
#include "common/Text.hpp"
#include "library/Lifecycle.hpp"
#include "library/Search.hpp"
#include "platform/ui/UiService.hpp"

#include <cstdio>

using namespace tr;
using namespace tr::bench;

int main() {
    RecordingUi ui;
    App app(ui, "/tmp", 7u);
    app.library.playlists = makeBenchLibrary("/home/listener/Music/Collected Works");
    app.library.counts = countLibrary(app.library.playlists);

    auto indexStart = Clock::now();
    rebuildStationSearchNames(app);
    std::printf("index rebuild: %.1f ms\n", millisecondsSince(indexStart));

    std::vector<std::string> lowered;
    for (const Playlist& p : app.library.playlists)
        for (const Song& s : p.songs)
            lowered.push_back(toLowerAscii(s.songPath));

    const char* queries[] = {"rock", "night drive", "album 512", "song title", "zzz", "a", ""};
    for (const char* q : queries) {
        std::vector<double> times, reference;
        size_t matches = 0;
        for (int i = 0; i < 30; ++i) {
            auto start = Clock::now();
            searchSongs(app, q);
            times.push_back(millisecondsSince(start));
            matches = songSearchResults(app).size();

            start = Clock::now();
            size_t plain = 0;
            for (const std::string& path : lowered)
                plain += path.find(q) != std::string::npos;
            reference.push_back(millisecondsSince(start));
            if (plain > lowered.size())
                return 1;
        }
        const double m = median(times);
        std::printf("query %-14s %6zu matches  median %.2f ms  p95 %.2f ms  (%.1fx the plain "
                    "loop of %.2f ms)  target < 10 ms: %s\n",
                    (std::string("\"") + q + "\"").c_str(), matches, m, percentile95(times),
                    m / median(reference), median(reference), m < 10.0 ? "met" : "MISSED");
    }
    return 0;
}

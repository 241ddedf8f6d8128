// One shuffled selection over 100,000 songs (1,000 favourites of count 10), with real files.
// Target: under 20 ms median. The reference is one plain pass over the library that reads each
// song's favourite fields, the least that rebuilding the candidate list per pick must cost.

#include "BenchLibrary.hpp"

#include "app/App.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/Lifecycle.hpp"
#include "stations/Selection.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace tr;
using namespace tr::bench;

namespace {

std::vector<double> timePicks(App& app, int picks, Pick (*select)(App&)) {
    std::vector<double> times;
    for (int i = 0; i < picks; ++i) {
        auto start = Clock::now();
        Pick pick = select(app);
        times.push_back(millisecondsSince(start));
        if (pick.index < 0)
            std::fprintf(stderr, "no pick\n");
    }
    return times;
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("tr-bench-selection-" + std::to_string(getpid()));
    fs::create_directories(root);
    RecordingUi ui;
    {
        App app(ui, root.string(), 2024u);
        app.library.playlists = makeBenchLibrary(root.string());
        auto createStart = Clock::now();
        for (const Playlist& p : app.library.playlists) {
            fs::create_directories(fs::path(p.songs.front().songPath).parent_path());
            for (const Song& s : p.songs)
                std::ofstream(s.songPath).put('\0');
        }
        std::printf("created 100000 files in %.0f ms\n", millisecondsSince(createStart));
        app.library.counts = countLibrary(app.library.playlists);
        useBuiltInStations(app);
        tuneFirstStation(app);

        // Reference: one pass reading the weights of every song.
        std::vector<double> reference;
        for (int i = 0; i < 50; ++i) {
            auto start = Clock::now();
            long long weight = 0;
            for (const Playlist& p : app.library.playlists)
                for (const Song& s : p.songs)
                    weight += s.isFavorite == 1 ? s.favoriteCount + 1 : 1;
            reference.push_back(millisecondsSince(start));
            if (weight != 110000)
                std::fprintf(stderr, "unexpected weight %lld\n", weight);
        }
        const double ref = median(reference);

        timePicks(app, 10, selectNext); // warm the caches and take the first kind draw
        std::vector<double> station = timePicks(app, 300, selectNext);
        std::vector<double> custom = timePicks(app, 300, selectForCustomStation);
        app.stations.player.stationMode = 0;
        std::vector<double> folder = timePicks(app, 300, selectNext);

        std::printf("reference pass over the library: %.3f ms median\n", ref);
        auto report = [&](const char* what, const std::vector<double>& t) {
            std::printf("%-36s median %.3f ms  p95 %.3f ms  (%.1fx reference)  target < 20 ms: "
                        "%s\n",
                        what, median(t), percentile95(t), median(t) / ref,
                        median(t) < 20.0 ? "met" : "MISSED");
        };
        report("shuffled station selection", station);
        report("custom-station draw (built-in)", custom);
        report("music folder selection", folder);
        std::printf("candidate entries: %d\n", app.stations.player.weightedSongCount);
    }
    fs::remove_all(root);
    return 0;
}

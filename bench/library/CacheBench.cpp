// The library cache and the whole-library passes over 100,000 songs.
// Targets: loading a cache of 100,000 songs (about 63 MB) within 200 ms and at most 60 MB of
// resident growth at the peak; saving it within 400 ms; recount, favourites apply and play-count apply
// within 50 ms each; reading the play-count file of the same library (read, parse and apply)
// within 60 ms and no slower than the cache. The reference is the same file read into a JSON
// document first.

#include "BenchSupport.hpp"
#include "app/Settings.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "library/FavoritesFile.hpp"
#include "library/LibraryCache.hpp"
#include "library/LibraryState.hpp"
#include "library/PlayCounts.hpp"
#include "library/Recount.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace tr;
using namespace tr::bench;

namespace {

constexpr int kPlaylists = 1000;
constexpr int kSongsPerPlaylist = 100;

Library makeLibrary() {
    Library library(kPlaylists);
    const std::string middle = "/home/listener/Music/Collected Works of Various Artists/";
    for (int p = 0; p < kPlaylists; ++p) {
        Playlist& playlist = library[p];
        playlist.albumName = "Album number " + std::to_string(p) + " (Deluxe Remastered Edition)";
        playlist.songTotal = kSongsPerPlaylist;
        for (int s = 0; s < kSongsPerPlaylist; ++s) {
            Song song;
            // Long folder names, file names of a usual length, unique across the library.
            song.songPath = middle + playlist.albumName + "/" + std::string(240, 'f') + "/CD " +
                            std::to_string(s % 3) + "/" + std::to_string(s) +
                            " - A Song Title of Usual Length " + std::to_string(p) + ".mp3";
            song.musicType = static_cast<MusicType>(s % 3);
            song.playCount = s;
            song.favoriteCount = s % 10 == 0 ? 2 : 0;
            song.isFavorite = song.favoriteCount > 0;
            playlist.songs.push_back(std::move(song));
        }
    }
    return library;
}

// Child modes: load the file one way and report "milliseconds residentGrowthKb".
int childLoad(const char* mode, const char* path) {
    long before = residentKb();
    resetPeak();
    auto start = Clock::now();
    std::size_t songs = 0;
    if (std::strcmp(mode, "--records") == 0) {
        Library library = loadLibraryCache(path);
        double ms = millisecondsSince(start);
        for (const Playlist& p : library)
            songs += p.songs.size();
        std::printf("%.1f %ld %zu\n", ms, peakResidentKb() - before, songs);
    } else {
        JsonRead read = readJsonFile(path);
        double ms = millisecondsSince(start);
        for (const Json& p : read.value["playlists"])
            songs += p["songs"].size();
        std::printf("%.1f %ld %zu\n", ms, peakResidentKb() - before, songs);
    }
    return 0;
}

struct ChildResult {
    double ms = -1;
    long growthKb = -1;
    std::size_t songs = 0;
};

ChildResult runChild(const char* mode, const std::string& path) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::execl("/proc/self/exe", "bench_library_cache", mode, path.c_str(), nullptr);
        _exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[256] = {};
    ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    ::waitpid(pid, nullptr, 0);
    ChildResult result;
    if (n > 0)
        std::sscanf(buffer, "%lf %ld %zu", &result.ms, &result.growthKb, &result.songs);
    return result;
}

template <typename F> double bestOf(int runs, F work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        work();
        best = std::min(best, millisecondsSince(start));
    }
    return best;
}

bool report(const char* what, double value, double target, const char* unit) {
    bool ok = value <= target;
    std::printf("%-34s %8.1f %s (target <= %.0f, ratio %.2f) %s\n", what, value, unit, target,
                value / target, ok ? "ok" : "OVER");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3)
        return childLoad(argv[1], argv[2]);
    setLogSink([](bool, std::string_view) {}); // the passes' own lines are not measured

    ScratchFolder scratch("tr-cache-bench");
    const std::string path = scratch.path() + "/musicLibraryCache.json";
    LibraryState state;
    state.playlists = makeLibrary();

    bool ok = true;
    double save = bestOf(3, [&] { writeLibraryCache(state.playlists, path); });
    std::printf("cache file: %.1f MB, %d songs\n", double(std::filesystem::file_size(path)) / 1e6,
                kPlaylists * kSongsPerPlaylist);
    ok &= report("save", save, 400, "ms");
    runChild("--records", path); // warm the page cache
    ChildResult records{1e9, 0, 0}, document{1e9, 0, 0};
    for (int i = 0; i < 3; ++i) {
        ChildResult r = runChild("--records", path);
        if (r.ms >= 0 && r.ms < records.ms)
            records = r;
    }
    document = runChild("--document", path);
    ok &= report("load", records.ms, 200, "ms");
    ok &= report("load resident growth", double(records.growthKb) / 1024, 60, "MB");
    std::printf("reference, document first: %.1f ms, %.1f MB; records/document %.2f in time, "
                "%.2f in memory; songs read %zu / %zu\n",
                document.ms, double(document.growthKb) / 1024, records.ms / document.ms,
                double(records.growthKb) / double(document.growthKb), records.songs,
                document.songs);

    std::size_t sink = 0;
    std::printf("bare pass hashing every file name: %.1f ms\n", bestOf(5, [&] {
                    for (const Playlist& p : state.playlists)
                        for (const Song& s : p.songs)
                            sink += std::hash<std::string_view>()(fileNameOf(s.songPath));
                }));
    MusicSettings settings;
    ok &= report("recount", bestOf(5, [&] { recountLibrary(state, settings); }), 50, "ms");

    FavoritesList favorites = favoritesFromLibrary(state.playlists);
    for (int i = 0; i < 100; ++i)
        favorites.push_back({3, 0, 0, 1, "/nowhere/missing " + std::to_string(i) + ".mp3"});
    std::printf("favourites list: %zu entries\n", favorites.size());
    ok &= report("favourites apply", bestOf(5, [&] { applyFavorites(state.playlists, favorites); }),
                 50, "ms");

    PlayCountTable table;
    std::string error;
    parsePlayCounts(formatPlayCounts(state.playlists), table, error);
    ok &= report("play-count apply", bestOf(5, [&] { applyPlayCounts(state.playlists, table); }),
                 50, "ms");

    const std::string countsPath = scratch.path() + "/MusicLibraryPlayCount.json";
    savePlayCountsFrom(state.playlists, countsPath);
    const double countsLoad = bestOf(3, [&] { loadPlayCountsInto(state.playlists, countsPath); });
    const double countsDocument = bestOf(1, [&] { (void)readJsonFile(countsPath); });
    const std::string countsText = formatPlayCounts(state.playlists);
    std::printf("play-count parts: parse %.1f ms, apply %.1f ms\n",
                bestOf(3,
                       [&] {
                           PlayCountTable parsed;
                           parsePlayCounts(countsText, parsed, error);
                       }),
                bestOf(3, [&] { applyPlayCounts(state.playlists, table); }));
    std::printf("play-count file: %.1f MB; load %.1f ms, peer (cache load, %.1f MB) %.1f ms, "
                "ratio %.2f, goal <= 60 ms and ratio <= 1; reference, document first: %.1f ms\n",
                double(std::filesystem::file_size(countsPath)) / 1e6, countsLoad,
                double(std::filesystem::file_size(path)) / 1e6, records.ms, countsLoad / records.ms,
                countsDocument);
    ok &= report("play-count load", countsLoad, 60, "ms");
    return ok && sink != 1 ? 0 : 1;
}

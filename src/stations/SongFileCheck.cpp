#include "stations/SongFileCheck.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "platform/ui/UiService.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace tr {

std::int64_t librarySongCount(const Library& library) {
    std::int64_t total = 0;
    for (const Playlist& playlist : library)
        total += std::int64_t(playlist.songs.size());
    return total;
}

void checkSongFiles(App& app) {
    AudioLoader& loader = app.audio.loader;
    if (loader.fileCheckRunning)
        return;
    loader.fileCheckRunning = true;
    loader.lastFileCheck = std::chrono::steady_clock::now();
    loader.checkedSongs = librarySongCount(app.library.playlists);
    std::vector<std::string> paths;
    paths.reserve(std::size_t(loader.checkedSongs));
    for (const Playlist& playlist : app.library.playlists)
        for (const Song& song : playlist.songs)
            if (!loader.brokenFiles.count(song.songPath))
                paths.push_back(song.songPath);
    app.workers.start([&app, paths = std::move(paths)] {
        std::vector<std::string> missing;
        for (const std::string& path : paths) {
            if (app.workers.stopRequested().load())
                return;
            if (!fileExists(path))
                missing.push_back(path);
        }
        app.ui.post([&app, missing = std::move(missing)] {
            AudioLoader& l = app.audio.loader;
            l.fileCheckRunning = false;
            if (!missing.empty())
                logErr(std::to_string(missing.size()) +
                       " song files of the library are missing: they are left out until the "
                       "next scan.");
            l.brokenFiles.insert(missing.begin(), missing.end());
        });
    });
}

} // namespace tr

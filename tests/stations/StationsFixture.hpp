#pragma once
// A fresh application on a temporary data folder, seeded, with helpers to lay out a library of
// real (empty) song files and an internet station list.

#include "app/App.hpp"
#include "common/Log.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/SongFileCheck.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tr::test {

struct SongFile {
    std::string name; // file name below the playlist folder, extension included
    int32_t isFavorite = 0;
    int32_t favoriteCount = 0;
    bool exists = true; // false: the file is not created
};

// Captures the diagnostic lines written while it lives.
class LogLines {
public:
    LogLines() {
        setLogSink([this](bool isError, std::string_view line) {
            (isError ? errors : output).emplace_back(line);
        });
    }
    ~LogLines() { setLogSink({}); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    std::vector<std::string> output;
    std::vector<std::string> errors;
};

class StationsFixture : public ::testing::Test {
protected:
    explicit StationsFixture(uint32_t seed = 12345) { makeApp(seed); }

    void makeApp(uint32_t seed) {
        app.reset();
        app = std::make_unique<App>(ui, dir.str(), seed);
        app->paths.dataFolder = dir.str();
    }

    // Appends a playlist; returns its index.
    int addPlaylist(const std::string& name, const std::vector<SongFile>& songs) {
        Playlist playlist;
        playlist.albumName = name;
        for (const SongFile& file : songs) {
            std::string relative = "music/" + name + "/" + file.name;
            std::string path = (dir.path() / relative).string();
            if (file.exists)
                dir.write(relative, "");
            Song song;
            song.songPath = path;
            song.isFavorite = file.isFavorite;
            song.favoriteCount = file.favoriteCount;
            std::string_view fileName = fileNameOf(path);
            auto type = musicTypeForExtension(fileName.substr(fileName.rfind('.')));
            song.musicType = type ? *type : MusicType::Midi;
            playlist.songs.push_back(song);
        }
        playlist.songTotal = int32_t(playlist.songs.size());
        app->library.playlists.push_back(std::move(playlist));
        recount();
        return int(app->library.playlists.size()) - 1;
    }

    // The loader's check of the song files (on a worker), waited for; the missing ones are set
    // aside for the selection.
    void checkFiles() {
        checkSongFiles(*app);
        for (int i = 0; i < 5000 && app->audio.loader.fileCheckRunning; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ui.runPosted();
        }
        ASSERT_FALSE(app->audio.loader.fileCheckRunning);
    }

    void addInternetStations(int count, int32_t favoriteCount = 0) {
        for (int i = 0; i < count; ++i) {
            InternetStation s;
            s.name = "Station " + std::to_string(i);
            s.url = "http://127.0.0.1:9/" + std::to_string(i);
            s.favoriteCount = favoriteCount;
            app->radio.internetStations.push_back(s);
        }
        recount();
    }

    void recount() {
        app->library.counts = countLibrary(app->library.playlists);
        app->library.counts.internetStationCount = int32_t(app->radio.internetStations.size());
    }

    void setWeights(int32_t midi, int32_t mp3, int32_t tracker, int32_t fav, int32_t radio) {
        app->settings.rawMIDI = midi;
        app->settings.rawMP3 = mp3;
        app->settings.rawTracker = tracker;
        app->settings.rawFav = fav;
        app->settings.rawRadio = radio;
    }

    std::vector<SongFile> songs(int count, const std::string& extension, int32_t isFavorite = 0,
                                int32_t favoriteCount = 0) {
        std::vector<SongFile> list;
        for (int i = 0; i < count; ++i)
            list.push_back({"song" + std::to_string(i) + extension, isFavorite, favoriteCount});
        return list;
    }

    TempDir dir;
    RecordingUi ui;
    std::unique_ptr<App> app;
};

} // namespace tr::test

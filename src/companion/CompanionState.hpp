#pragma once
// The process-wide state of the companion game link, a member of the application object.
// User-interface thread only.

#include <cstdint>
#include <string>

namespace tr {

class ProcessLauncher;

// What songInfo.txt publishes, kept between writes: a value that cannot be read at one write
// (the favourite count of a directory search result) stays as the previous write left it.
struct SongInfoRecord {
    std::string title;    // the station name its stream reports, or the song's title
    std::string subtitle; // the stream title, or the first folder of the song's breadcrumb
    double position = 0.0;
    uint64_t lengthBytes = 0;
    double length = 0.0;
    uint64_t positionBytes = 0;
    float volume = 0.0f;
    int32_t favoriteCount = 0;
    int32_t fadeDurationMs = 0;
    int32_t rawFav = 0;
    int32_t rawMidi = 0;
    int32_t rawMp3 = 0;
    int32_t rawTracker = 0;
    int32_t rawRadio = 0;
    int32_t songsBeforeSoundfontChange = 0;
    int32_t songPlayDurationMin = 0;
    int32_t songPlayDurationMax = 0;
    int32_t iSongPlayDurationMin = 0;
    int32_t iSongPlayDurationMax = 0;
    int32_t loadedSongIndex = 0;
    int32_t loadedPlaylistIndex = 0;
    double fadeOutStart = 0.0; // play time at which the fade-out begins
    double startPosition = 0.0;
    int32_t stationMode = 0;
};

struct CompanionState {
    SongInfoRecord songInfo;
    // Set while the commands of one poll run. A command may open a message box, whose event
    // loop keeps the timers running: the poll inside it must not run commands again.
    bool runningCommands = false;
    // SongFavs.txt as the player wrote it last.
    std::string lastFavoritesText;
    // The game's executable, kept once a launch has named it.
    std::string gameExecutable;
    // Starts the game. Tests put a recording launcher here.
    ProcessLauncher* launcher = nullptr; // null: the system's launcher
};

} // namespace tr

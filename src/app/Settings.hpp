#pragma once
// The user settings: MusicSettings.json (about forty values, read once at start and written once
// at exit) and config.json (the soundfont folder and the companion game folder).
//
// The application keeps two MusicSettings: the live values that the whole program reads and
// changes, and the record that crosses the file boundary. Loading fills the record and copies it
// to the live values; saving copies the live values to the record and writes it.

#include <string>
#include <vector>

namespace tr {

struct App;

struct MusicSettings {
    std::vector<std::string> directoryPaths;
    std::vector<std::string> audioBookDirectoryPaths;
    float volumeLevel = 0.5f;
    int songPlayDurationMin = 45;
    int songPlayDurationMax = 110;
    int FADE_DURATION_MS = 8000;
    int rawFav = 50;
    int rawMIDI = 50;
    int rawMP3 = 50;
    int rawTracker = 50;
    int songsBeforeSoundfontChange = 1;
    int textR = 255, textG = 255, textB = 255;
    int bkGrR = 35, bkGrG = 35, bkGrB = 35;
    int songR = 0, songG = 0, songB = 0;
    int windowAlpha = 255;
    float lowVolume = 0.1f;
    float highVolume = 0.8f;
    bool useRumble = true;
    int textureAlpha = 25;
    int rumbleTime = 500;
    int rumbleTimeToggle = 100;
    bool useRumbleToggle = true;
    int rawRadio = 20;
    int iSongPlayDurationMin = 60;
    int iSongPlayDurationMax = 180;
    int randomColorPlayer = 0;
    int borderlessAuto = 0;
    std::string currentBkTextureName = "wood";
    std::string currentLCDTextureName = "cement";
    int bkTextureAlpha = 35;
    int historyDepth = 20;
    bool versionCheck = true;
    bool toggleLatchMode = true;
    int toggleLatchDurationMs = 500;
    int bookPlayDurationMin = 120;
    int bookPlayDurationMax = 400;
    float playbackSpeedPercent = 10.0f;
    int toggleLatchActiveTimeMs = 2000;

    bool operator==(const MusicSettings&) const = default;
};

struct ConfigRecord {
    std::string soundFontDirectoryPath;
    std::string tarrowmerePath;
};

// Parses a MusicSettings.json text into `out`. False (with `error` set, `out` untouched) when the
// text is not JSON, lacks a required key or holds a value of the wrong type.
bool parseMusicSettings(const std::string& text, MusicSettings& out, std::string& error);
std::string formatMusicSettings(const MusicSettings& settings);

// True when the file opened and was valid; the record is then copied to the live values.
// A file that cannot be opened writes "Failed to open file for reading: <path>" on standard error;
// an invalid one is reported by reportUnreadableFile, which keeps a copy of it. Either way
// nothing changes.
bool loadMusicSettings(App& app, const std::string& path);
// Copies the live values to the record and writes it.
void saveMusicSettings(App& app, const std::string& path);
void copyLiveToSettings(App& app);
void copySettingsToLive(App& app);

// config.json in the data folder. Each key is taken only when present and a string.
ConfigRecord loadConfig(const App& app);
void saveConfig(const App& app);

} // namespace tr

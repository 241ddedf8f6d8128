#include "app/Settings.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "common/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tr {
namespace {

// Calls f(key, field) for every field, in the order of the record.
template <typename Settings, typename F> void forEachField(Settings& s, F&& f) {
    f("directoryPaths", s.directoryPaths);
    f("audioBookDirectoryPaths", s.audioBookDirectoryPaths);
    f("volumeLevel", s.volumeLevel);
    f("songPlayDurationMin", s.songPlayDurationMin);
    f("songPlayDurationMax", s.songPlayDurationMax);
    f("FADE_DURATION_MS", s.FADE_DURATION_MS);
    f("rawFav", s.rawFav);
    f("rawMIDI", s.rawMIDI);
    f("rawMP3", s.rawMP3);
    f("rawTracker", s.rawTracker);
    f("songsBeforeSoundfontChange", s.songsBeforeSoundfontChange);
    f("textR", s.textR);
    f("textG", s.textG);
    f("textB", s.textB);
    f("bkGrR", s.bkGrR);
    f("bkGrG", s.bkGrG);
    f("bkGrB", s.bkGrB);
    f("songR", s.songR);
    f("songG", s.songG);
    f("songB", s.songB);
    f("windowAlpha", s.windowAlpha);
    f("lowVolume", s.lowVolume);
    f("highVolume", s.highVolume);
    f("useRumble", s.useRumble);
    f("textureAlpha", s.textureAlpha);
    f("rumbleTime", s.rumbleTime);
    f("rumbleTimeToggle", s.rumbleTimeToggle);
    f("useRumbleToggle", s.useRumbleToggle);
    f("rawRadio", s.rawRadio);
    f("iSongPlayDurationMin", s.iSongPlayDurationMin);
    f("iSongPlayDurationMax", s.iSongPlayDurationMax);
    f("randomColorPlayer", s.randomColorPlayer);
    f("borderlessAuto", s.borderlessAuto);
    f("currentBkTextureName", s.currentBkTextureName);
    f("currentLCDTextureName", s.currentLCDTextureName);
    f("bkTextureAlpha", s.bkTextureAlpha);
    f("historyDepth", s.historyDepth);
    f("versionCheck", s.versionCheck);
    f("toggleLatchMode", s.toggleLatchMode);
    f("toggleLatchDurationMs", s.toggleLatchDurationMs);
    f("bookPlayDurationMin", s.bookPlayDurationMin);
    f("bookPlayDurationMax", s.bookPlayDurationMax);
    f("playbackSpeedPercent", s.playbackSpeedPercent);
    f("toggleLatchActiveTimeMs", s.toggleLatchActiveTimeMs);
}

// Keys added by later versions, and the value each takes when a file lacks it. Every other key
// is required.
struct LaterKeyDefaults {
    std::vector<std::string> audioBookDirectoryPaths;
    bool toggleLatchMode = false;
    int toggleLatchDurationMs = 2000;
    int bookPlayDurationMin = 100;
    int bookPlayDurationMax = 400;
    float playbackSpeedPercent = 0.0f;
    int toggleLatchActiveTimeMs = 2000;
};

bool isLaterKey(const std::string& key) {
    return key == "audioBookDirectoryPaths" || key == "toggleLatchMode" ||
           key == "toggleLatchDurationMs" || key == "bookPlayDurationMin" ||
           key == "bookPlayDurationMax" || key == "playbackSpeedPercent" ||
           key == "toggleLatchActiveTimeMs";
}

struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void readValue(const Json& v, const std::string& key, int& out) {
    if (!v.is_number())
        throw BadValue(key + " is not a number");
    out = *jsonInt32(v, NumberPolicy::Saturate);
}
void readValue(const Json& v, const std::string& key, float& out) {
    if (!v.is_number())
        throw BadValue(key + " is not a number");
    out = static_cast<float>(v.get<double>());
}
void readValue(const Json& v, const std::string& key, bool& out) {
    if (!v.is_boolean())
        throw BadValue(key + " is not true or false");
    out = v.get<bool>();
}
void readValue(const Json& v, const std::string& key, std::string& out) {
    if (!v.is_string())
        throw BadValue(key + " is not a string");
    out = fromStoredText(v.get<std::string>());
}
void readValue(const Json& v, const std::string& key, std::vector<std::string>& out) {
    if (!v.is_array())
        throw BadValue(key + " is not a list");
    std::vector<std::string> list;
    for (const auto& e : v) {
        if (!e.is_string())
            throw BadValue(key + " holds a value that is not a string");
        list.push_back(fromStoredText(e.get<std::string>()));
    }
    out = std::move(list);
}

// A float is written as the double with the float's shortest decimal form, so 0.1f is stored as
// 0.1 and not as 0.10000000149011612. Always with a fraction: 10 is written 10.0.
Json storedValue(float f) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, res.ptr, d);
    return Json(d);
}
Json storedValue(int i) {
    return Json(i);
}
Json storedValue(bool b) {
    return Json(b);
}
Json storedValue(const std::string& s) {
    return Json(s);
}
Json storedValue(const std::vector<std::string>& list) {
    return Json(list);
}

} // namespace

bool parseMusicSettings(const std::string& text, MusicSettings& out, std::string& error) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::exception& e) {
        error = std::string("not valid JSON (") + e.what() + ")";
        return false;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    if (!root.is_object()) {
        error = "not a JSON object";
        return false;
    }
    MusicSettings parsed = out;
    const LaterKeyDefaults later;
    try {
        forEachField(parsed, [&](const std::string& key, auto& field) {
            auto it = root.find(key);
            if (it != root.end()) {
                readValue(*it, key, field);
            } else if (!isLaterKey(key)) {
                throw BadValue("missing key " + key);
            }
        });
        // Later keys absent from the file take their own values, not the built-in defaults.
        auto absent = [&](const char* key) { return root.find(key) == root.end(); };
        if (absent("audioBookDirectoryPaths"))
            parsed.audioBookDirectoryPaths = later.audioBookDirectoryPaths;
        if (absent("toggleLatchMode"))
            parsed.toggleLatchMode = later.toggleLatchMode;
        if (absent("toggleLatchDurationMs"))
            parsed.toggleLatchDurationMs = later.toggleLatchDurationMs;
        if (absent("bookPlayDurationMin"))
            parsed.bookPlayDurationMin = later.bookPlayDurationMin;
        if (absent("bookPlayDurationMax"))
            parsed.bookPlayDurationMax = later.bookPlayDurationMax;
        if (absent("playbackSpeedPercent"))
            parsed.playbackSpeedPercent = later.playbackSpeedPercent;
        if (absent("toggleLatchActiveTimeMs"))
            parsed.toggleLatchActiveTimeMs = later.toggleLatchActiveTimeMs;
    } catch (const BadValue& e) {
        error = e.what();
        return false;
    }
    out = std::move(parsed);
    return true;
}

std::string formatMusicSettings(const MusicSettings& settings) {
    Json root = Json::object();
    forEachField(settings, [&](const std::string& key, const auto& field) {
        root[key] = storedValue(field);
    });
    return dumpJson(root);
}

void copyLiveToSettings(App& app) {
    app.settingsRecord = app.settings;
}
void copySettingsToLive(App& app) {
    app.settings = app.settingsRecord;
}

bool loadMusicSettings(App& app, const std::string& path) {
    StoredText file = readStoredText(path);
    if (file.status == ReadStatus::CannotOpen) {
        logErr("Failed to open file for reading: " + path);
        return false;
    }
    std::string error = file.error;
    if (!file.ok() || !parseMusicSettings(file.text, app.settingsRecord, error)) {
        reportUnreadableFile("Settings file", path, error);
        return false;
    }
    copySettingsToLive(app);
    return true;
}

void saveMusicSettings(App& app, const std::string& path) {
    copyLiveToSettings(app);
    if (!writeFileAtomic(path, formatMusicSettings(app.settingsRecord)))
        logErr("Failed to open file for writing: " + path);
}

ConfigRecord loadConfig(const App& app) {
    ConfigRecord config;
    const std::string path = joinPath(app.paths.dataFolder, "config.json");
    JsonRead r = readJsonFile(path);
    if (r.status == ReadStatus::CannotOpen)
        return config;
    if (!r.ok() || !r.value.is_object()) {
        // The soundfont fallback may write the file again at start: keep the user's copy.
        reportUnreadableFile("Config file", path, r.ok() ? "not a JSON object" : r.error);
        return config;
    }
    auto take = [&](const char* key, std::string& out) {
        auto it = r.value.find(key);
        if (it != r.value.end() && it->is_string())
            out = fromStoredText(it->get<std::string>());
    };
    take("soundFontDirectoryPath", config.soundFontDirectoryPath);
    take("tarrowmerePath", config.tarrowmerePath);
    return config;
}

void saveConfig(const App& app) {
    Json root = {{"soundFontDirectoryPath", app.paths.soundFontDirectoryPath},
                 {"tarrowmerePath", app.paths.tarrowmerePath}};
    saveJsonFile(joinPath(app.paths.dataFolder, "config.json"), root);
}

} // namespace tr

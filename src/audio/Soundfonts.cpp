#include "audio/Soundfonts.hpp"

#include "app/App.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loader.hpp"
#include "audio/Slots.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "platform/ui/UiService.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace tr {
namespace {

namespace fs = std::filesystem;

// Soundfonts kept open beyond the ones in use (the default, the two slots' and the upcoming
// one): a bank can be a hundred megabytes, and loading one again on a worker costs a fraction of
// a second that nobody waits for.
constexpr std::size_t kMaxOpened = 1;

// The handle of an open soundfont of that path (now the most recently used), or 0.
Handle findOpened(AudioSoundfonts& f, const std::string& path) {
    for (auto it = f.opened.begin(); it != f.opened.end(); ++it)
        if (it->first == path) {
            auto entry = *it;
            f.opened.erase(it);
            f.opened.push_back(entry);
            return entry.second;
        }
    return 0;
}

bool inUse(const AudioSoundfonts& f, Handle h) {
    return h == f.defaultFont || h == f.fontMain || h == f.fontNext || h == f.upcomingFont;
}

// Frees the least recently used soundfonts that nothing uses, down to kMaxOpened. Streams
// playing with a freed soundfont keep their own reference.
void trimOpened(App& app) {
    AudioSoundfonts& f = app.audio.soundfonts;
    std::size_t used = 0;
    for (const auto& entry : f.opened)
        used += inUse(f, entry.second) ? 1 : 0;
    for (auto it = f.opened.begin(); f.opened.size() > used + kMaxOpened && it != f.opened.end();) {
        if (inUse(f, it->second)) {
            ++it;
            continue;
        }
        // Freeing a soundfont frees its synths: too slow for this thread.
        if (std::shared_ptr<engine::AudioEngine> eng = app.audio.engine)
            app.workers.start([eng, h = it->second] { eng->release(h); });
        it = f.opened.erase(it);
    }
}

void remember(App& app, const std::string& path, Handle h) {
    app.audio.soundfonts.opened.emplace_back(path, h);
    trimOpened(app);
}

// Frees every open soundfont but the default of new MIDI streams.
void releaseUnusedSoundfonts(App& app) {
    AudioSoundfonts& f = app.audio.soundfonts;
    f.fontMain = f.fontNext = 0;
    for (auto it = f.opened.begin(); it != f.opened.end();) {
        if (it->second == f.defaultFont) {
            ++it;
            continue;
        }
        if (app.audio.engine)
            app.audio.engine->release(it->second);
        it = f.opened.erase(it);
    }
}

using FontReady = std::function<void(App&, Handle font, int error)>;

// Hands the soundfont of `path` to `ready` on the user-interface thread: at once when it is
// open already, else once a worker has loaded it (a large soundfont takes longer than a frame).
// A load that finishes after the audio was released is dropped.
void withSoundfont(App& app, const std::string& path, FontReady ready) {
    AudioState& a = app.audio;
    if (!a.engine)
        return;
    if (Handle h = findOpened(a.soundfonts, path)) {
        ready(app, h, 0);
        return;
    }
    std::shared_ptr<engine::AudioEngine> eng = a.engine;
    const unsigned generation = a.generation.load();
    a.soundfonts.loadsInFlight += 1;
    app.workers.start([&app, eng, path, generation, ready = std::move(ready)] {
        Handle h = eng->openSoundfont(path);
        const int error = engineErrorCode(eng.get());
        app.ui.post([&app, eng, path, generation, ready, h, error] {
            AudioSoundfonts& f = app.audio.soundfonts;
            f.loadsInFlight -= 1;
            if (app.audio.generation.load() != generation || app.audio.engine != eng) {
                if (h)
                    eng->release(h);
                return;
            }
            Handle font = h;
            if (h) {
                if (Handle existing = findOpened(f, path)) {
                    eng->release(h); // loaded twice meanwhile
                    font = existing;
                } else {
                    remember(app, path, h);
                }
            }
            ready(app, font, error);
        });
    });
}

// A random index over the list, drawn on an engine freshly seeded from the random device.
int drawIndex(App& app, std::size_t count) {
    std::mt19937 mt = app.random.freshEngine();
    return std::uniform_int_distribution<int>(0, int(count) - 1)(mt);
}

// A random index over the soundfonts that have not failed this run; -1 when none is left.
int drawUsable(const AudioSoundfonts& f, std::mt19937& random) {
    std::vector<int> usable;
    for (std::size_t i = 0; i < f.list.size(); ++i)
        if (!f.broken.count(f.list[i]))
            usable.push_back(int(i));
    if (usable.empty())
        return -1;
    if (usable.size() == f.list.size()) // the common case draws as it always did
        return std::uniform_int_distribution<int>(0, int(f.list.size()) - 1)(random);
    return usable[size_t(std::uniform_int_distribution<int>(0, int(usable.size()) - 1)(random))];
}

// Draws the soundfont of new MIDI streams. Nothing is loaded: the first MIDI song has the loader
// worker load it (a large soundfont takes a fraction of a second, and a run that plays no MIDI
// never needs it).
bool chooseInitialSoundfont(App& app) {
    AudioState& a = app.audio;
    AudioSoundfonts& f = a.soundfonts;
    f.list = listSoundfonts(app.paths.soundFontDirectoryPath);
    f.upcomingIndex = -1;
    f.upcomingFont = 0;
    if (f.list.empty() || !a.engine)
        return false;
    f.soundfontCount = int(f.list.size());
    std::mt19937 mt = app.random.freshEngine();
    const int index = drawUsable(f, mt);
    if (index < 0)
        return false;
    f.defaultPath = f.inUse = f.list[size_t(index)];
    f.defaultFont = f.fontMain = findOpened(f, f.defaultPath);
    if (f.defaultFont)
        a.engine->setDefaultSoundfont(f.defaultFont);
    return true;
}

// A soundfont that could not be loaded for a MIDI song: left out for the run (and, for the
// default, reported once; a rotation's failure is only logged); when it was the default,
// another one is drawn, for the replacement song to load.
void soundfontFailed(App& app, const std::string& path, int error, bool report) {
    AudioSoundfonts& f = app.audio.soundfonts;
    logErr("Error loading sound font from " + path + ": " + std::to_string(error));
    f.broken.insert(path);
    if (report)
        reportSoundfontFailure(app);
    if (path == f.defaultPath || (f.upcomingIndex >= 0 && f.list[size_t(f.upcomingIndex)] == path))
        f.upcomingIndex = -1;
    if (path != f.defaultPath)
        return;
    std::mt19937 mt = app.random.freshEngine();
    const int index = drawUsable(f, mt);
    f.defaultPath = index < 0 ? std::string() : f.list[size_t(index)];
    f.inUse = f.defaultPath;
    f.defaultFont = findOpened(f, f.defaultPath);
}

// The next MIDI song's soundfont is loaded, and a synth built with it, while this one plays: the
// rotation's next draw, or the default when the next song does not rotate.
void prepareNextMidiSong(App& app) {
    AudioState& a = app.audio;
    AudioSoundfonts& f = a.soundfonts;
    if (!a.engine || f.list.empty())
        return;
    const int before = app.settings.songsBeforeSoundfontChange;
    const bool rotates = !app.settings.directoryPaths.empty() && before != 0 &&
                         f.songsSinceSoundfontChange + 1 >= before;
    if (!rotates) {
        if (f.defaultFont)
            a.engine->prepareSoundfont(f.defaultFont);
        return;
    }
    if (f.upcomingIndex < 0 || size_t(f.upcomingIndex) >= f.list.size() ||
        f.broken.count(f.list[size_t(f.upcomingIndex)])) {
        const int index = drawUsable(f, f.rotationRandom);
        if (index < 0)
            return;
        f.upcomingIndex = index >= f.soundfontCount ? 0 : index;
    }
    const std::string path = f.list[size_t(f.upcomingIndex)];
    withSoundfont(app, path, [path](App& ready, Handle font, int error) {
        AudioSoundfonts& s = ready.audio.soundfonts;
        if (s.upcomingIndex < 0 || s.list[size_t(s.upcomingIndex)] != path) {
            trimOpened(ready); // drawn again meanwhile
            return;
        }
        if (font == 0) {
            soundfontFailed(ready, path, error, false);
            return;
        }
        s.upcomingFont = font;
        trimOpened(ready);
        ready.audio.engine->prepareSoundfont(font);
    });
}

} // namespace

std::vector<std::string> listSoundfonts(const std::string& folder) {
    std::vector<std::string> found;
    if (folder.empty())
        return found; // none configured yet (a first start): nothing to list, nothing wrong
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        logErr("Filesystem error: " + ec.message());
        return found;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && it->path().extension() == ".sf2")
            found.push_back(it->path().string());
        if (ec)
            break;
    }
    if (ec)
        logErr("Filesystem error: " + ec.message());
    return found;
}

std::vector<std::string> systemSoundfontFolders() {
    std::vector<std::string> folders = {"/usr/share/sounds/sf2", "/usr/share/soundfonts"};
    auto add = [&](const std::string& base) {
        if (base.empty() || base.front() != '/')
            return; // relative entries are to be ignored
        const std::string folder = joinPath(base, "soundfonts");
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        add(dataHome);
    else if (home && *home)
        add(joinPath(home, ".local/share"));
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        add(dirs.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

bool useSystemSoundfontFolder(App& app) {
    for (const std::string& folder : systemSoundfontFolders()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            continue;
        std::vector<std::string> found = listSoundfonts(folder);
        if (found.empty())
            continue;
        app.paths.soundFontDirectoryPath = folder;
        app.audio.soundfonts.list = std::move(found);
        logOut("Using the soundfonts of " + folder);
        return true;
    }
    return false;
}

int findSoundfonts(App& app) {
    app.audio.soundfonts.list = listSoundfonts(app.paths.soundFontDirectoryPath);
    return int(app.audio.soundfonts.list.size());
}

bool pickInitialSoundfont(App& app) {
    return chooseInitialSoundfont(app);
}

void setUpSoundfonts(App& app) {
    if (findSoundfonts(app) == 0) {
        showError(app.ui, "No soundfont files found.");
        return;
    }
    if (!chooseInitialSoundfont(app))
        reportSoundfontFailure(app);
}

void reportSoundfontFailure(App& app) {
    AudioSoundfonts& f = app.audio.soundfonts;
    if (f.failureReported)
        return;
    f.failureReported = true;
    app.ui.post([&app] { showError(app.ui, "Failed to load the selected soundfont."); });
}

bool selectSoundfont(App& app, int index) {
    AudioSoundfonts& f = app.audio.soundfonts;
    if (index < 0 || size_t(index) >= f.list.size()) {
        showError(app.ui, "Invalid sound font index.");
        return false;
    }
    f.currentSoundfontIndex = index;
    const std::string path = f.list[size_t(index)];
    withSoundfont(app, path, [index, path](App& ready, Handle font, int) {
        AudioState& a = ready.audio;
        if (font == 0) {
            a.soundfonts.broken.insert(path);
            showError(ready.ui, "Failed to load the selected soundfont.");
            return;
        }
        a.soundfonts.inUse = path;
        a.soundfonts.fontMain = font;
        a.soundfonts.fontNext = font;
        trimOpened(ready);
        a.engine->setStreamSoundfont(a.musicStream, font);
        a.engine->setStreamSoundfont(a.musicStreamNext, font);
        a.soundfonts.currentSoundfontIndex = index;
    });
    return true;
}

// One step through the list (+1 or -1), wrapping at both ends.
static void stepSoundfont(App& app, int step) {
    AudioSoundfonts& f = app.audio.soundfonts;
    if (f.list.empty()) {
        showError(app.ui, "No soundfont files found.");
        return;
    }
    app.stations.player.sequencer.songInfoRefreshRequested = true;
    const int n = int(f.list.size());
    selectSoundfont(app, (f.currentSoundfontIndex + n + step) % n);
    app.display.displayRefreshRequested = true;
}

void nextSoundfont(App& app) {
    stepSoundfont(app, 1);
}
void previousSoundfont(App& app) {
    stepSoundfont(app, -1);
}

void reloadSoundfonts(App& app) {
    AudioSoundfonts& f = app.audio.soundfonts;
    releaseUnusedSoundfonts(app);
    app.paths.soundFontDirectoryPath = loadConfig(app).soundFontDirectoryPath;
    f.list = listSoundfonts(app.paths.soundFontDirectoryPath);
    f.broken.clear(); // the folder read again gives every soundfont another chance
    if (f.list.empty()) {
        showError(app.ui, "No soundfont files found.");
        return;
    }
    const int index = drawIndex(app, f.list.size());
    f.soundfontCount = int(f.list.size());
    withSoundfont(app, f.list[size_t(index)], [](App& ready, Handle font, int) {
        if (font == 0) {
            showError(ready.ui, "Failed to load the selected soundfont.");
            return;
        }
        ready.audio.soundfonts.fontMain = font;
        ready.audio.engine->setStreamSoundfont(ready.audio.musicStream, font);
    });
}

bool streamHasSoundfont(App& app, Handle stream) {
    engine::AudioEngine* eng = audioEngine(app);
    return eng && eng->streamSoundfont(stream) != 0;
}

void prepareRotation(App& app, LoadRequest& r) {
    AudioState& a = app.audio;
    AudioSoundfonts& f = a.soundfonts;
    if (!f.rotationSeeded) {
        f.rotationRandom.seed(app.random.seeds.next());
        f.rotationSeeded = true;
    }
    if (!a.engine)
        return;
    auto openHandle = [&f](const std::string& wanted) {
        for (const auto& [path, handle] : f.opened)
            if (path == wanted)
                return handle;
        return Handle{0};
    };
    // Without a rotation the song plays with the default soundfont, which the loader loads
    // when no MIDI song has asked for it yet.
    r.fontPath = f.defaultPath;
    r.font = f.defaultFont;
    const int before = app.settings.songsBeforeSoundfontChange;
    if (app.settings.directoryPaths.empty() || before == 0 ||
        f.songsSinceSoundfontChange + 1 < before || f.list.empty())
        return;
    // The soundfont drawn ahead for this song, unless it failed meanwhile.
    int index = f.upcomingIndex;
    f.upcomingIndex = -1;
    if (index < 0 || size_t(index) >= f.list.size() || f.broken.count(f.list[size_t(index)]))
        index = drawUsable(f, f.rotationRandom);
    if (index < 0)
        return;
    if (index >= f.soundfontCount)
        index = 0;
    r.rotate = true;
    r.fontIndex = index;
    r.fontPath = f.list[size_t(index)];
    r.font = openHandle(r.fontPath);
    // Kept open until the song has it: a trim meanwhile would free the handle under the load.
    f.upcomingFont = r.font;
}

void adoptRequestSoundfont(App& app, LoadRequest& r) {
    AudioSoundfonts& f = app.audio.soundfonts;
    if (r.fontPath.empty())
        return;
    if (r.fontOpened) {
        if (Handle existing = findOpened(f, r.fontPath)) {
            if (existing != r.font)
                app.audio.engine->release(r.font); // opened twice meanwhile
            r.font = existing;
        } else {
            f.opened.emplace_back(r.fontPath, r.font); // trimmed once it is in use
        }
    } else if (r.font == 0) {
        soundfontFailed(app, r.fontPath, r.fontError, !r.rotate);
        return;
    }
    if (r.fontPath == f.defaultPath && f.defaultFont != r.font) {
        f.defaultFont = r.font;
        if (f.fontMain == 0)
            f.fontMain = r.font;
        app.audio.engine->setDefaultSoundfont(r.font);
    }
}

bool soundfontFailedFor(const LoadRequest& r) {
    return !r.fontPath.empty() && r.font == 0;
}

void rotateSoundfont(App& app, const LoadRequest& r, Handle stream) {
    AudioState& a = app.audio;
    AudioSoundfonts& f = a.soundfonts;
    f.songsSinceSoundfontChange += 1;
    if (r.rotate && a.engine) {
        f.songsSinceSoundfontChange = 0;
        f.currentSoundfontIndex = r.fontIndex;
        const bool intoMain = a.loadIntoMain;
        (intoMain ? f.fontIndexMain : f.fontIndexNext) = r.fontIndex;
        if (r.font == 0) {
            // Logged and left out when the loader brought it back (adoptRequestSoundfont).
        } else if (a.engine->streamSoundfont(stream) != r.font &&
                   !a.engine->setStreamSoundfont(stream, r.font)) {
            logErr(std::string(intoMain ? "Error setting sound font for midiStream: "
                                        : "Error setting sound font for midiStreamNext: ") +
                   std::to_string(engineErrorCode(a.engine.get())));
            if (intoMain)
                restartAudio(app);
            else
                reloadSoundfonts(app);
            return;
        } else {
            findOpened(f, r.fontPath); // the most recently used now
            (intoMain ? f.fontMain : f.fontNext) = r.font;
            f.inUse = r.fontPath;
            if (f.upcomingFont == r.font)
                f.upcomingFont = 0;
            trimOpened(app);
        }
    }
    if (app.stations.player.previousKind == ItemKind::Midi) {
        if (a.loadIntoMain && !streamHasSoundfont(app, a.musicStream))
            selectSoundfont(app, f.fontIndexMain);
        else if (!a.loadIntoMain && !streamHasSoundfont(app, a.musicStreamNext))
            selectSoundfont(app, f.fontIndexNext);
    }
    prepareNextMidiSong(app);
}

} // namespace tr

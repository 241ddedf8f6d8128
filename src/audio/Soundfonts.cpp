#include "audio/Soundfonts.hpp"

#include "app/App.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Slots.hpp"
#include "common/Log.hpp"
#include "platform/ui/UiService.hpp"

#include <filesystem>
#include <random>

namespace tr {
namespace {

namespace fs = std::filesystem;

void releaseFont(engine::AudioEngine* eng, Handle& font) {
    if (font != 0 && eng)
        eng->release(font);
    font = 0;
}

// A random index over the list, drawn on an engine freshly seeded from the random device.
int drawIndex(App& app, std::size_t count) {
    std::mt19937 mt = app.random.freshEngine();
    return std::uniform_int_distribution<int>(0, int(count) - 1)(mt);
}

// Opens the drawn soundfont and makes it the default of new MIDI streams.
bool openInitialSoundfont(App& app) {
    AudioState& a = app.audio;
    AudioSoundfonts& f = a.soundfonts;
    f.list = listSoundfonts(app.paths.soundFontDirectoryPath);
    if (f.list.empty() || !a.engine)
        return false;
    int index = drawIndex(app, f.list.size());
    f.soundfontCount = int(f.list.size());
    releaseFont(a.engine.get(), f.fontMain);
    f.fontMain = a.engine->openSoundfont(f.list[size_t(index)]);
    if (f.fontMain == 0)
        return false;
    // The default keeps a handle of its own: the rotation frees the slots' soundfonts, and new
    // MIDI streams must still find one.
    releaseFont(a.engine.get(), f.defaultFont);
    f.defaultFont = a.engine->openSoundfont(f.list[size_t(index)]);
    a.engine->setDefaultSoundfont(f.defaultFont ? f.defaultFont : f.fontMain);
    return true;
}

} // namespace

std::vector<std::string> listSoundfonts(const std::string& folder) {
    std::vector<std::string> found;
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

int findSoundfonts(App& app) {
    app.audio.soundfonts.list = listSoundfonts(app.paths.soundFontDirectoryPath);
    return int(app.audio.soundfonts.list.size());
}

bool pickInitialSoundfont(App& app) {
    return openInitialSoundfont(app);
}

void setUpSoundfonts(App& app) {
    if (findSoundfonts(app) == 0) {
        showError(app.ui, "No soundfont files found.");
        return;
    }
    if (!openInitialSoundfont(app))
        showError(app.ui, "Failed to load the selected soundfont.");
}

bool selectSoundfont(App& app, int index) {
    AudioState& a = app.audio;
    AudioSoundfonts& f = a.soundfonts;
    if (index < 0 || size_t(index) >= f.list.size()) {
        showError(app.ui, "Invalid sound font index.");
        return false;
    }
    Handle font = a.engine ? a.engine->openSoundfont(f.list[size_t(index)]) : 0;
    if (font == 0) {
        showError(app.ui, "Failed to load the selected soundfont.");
        return false;
    }
    releaseFont(a.engine.get(), f.fontMain);
    releaseFont(a.engine.get(), f.fontNext);
    f.fontMain = font;
    f.fontNext = a.engine->openSoundfont(f.list[size_t(index)]);
    a.engine->setStreamSoundfont(a.musicStream, f.fontMain);
    a.engine->setStreamSoundfont(a.musicStreamNext, f.fontNext);
    f.currentSoundfontIndex = index;
    return true;
}

void nextSoundfont(App& app) {
    AudioSoundfonts& f = app.audio.soundfonts;
    if (f.list.empty()) {
        showError(app.ui, "No soundfont files found.");
        return;
    }
    app.stations.player.sequencer.songInfoRefreshRequested = true;
    const int n = int(f.list.size());
    selectSoundfont(app, (f.currentSoundfontIndex + 1) % n);
    app.display.displayRefreshRequested = true;
}

void previousSoundfont(App& app) {
    AudioSoundfonts& f = app.audio.soundfonts;
    if (f.list.empty()) {
        showError(app.ui, "No soundfont files found.");
        return;
    }
    app.stations.player.sequencer.songInfoRefreshRequested = true;
    const int n = int(f.list.size());
    selectSoundfont(app, (f.currentSoundfontIndex + n - 1) % n);
    app.display.displayRefreshRequested = true;
}

void reloadSoundfonts(App& app) {
    AudioState& a = app.audio;
    AudioSoundfonts& f = a.soundfonts;
    releaseFont(a.engine.get(), f.fontMain);
    releaseFont(a.engine.get(), f.fontNext);
    app.paths.soundFontDirectoryPath = loadConfig(app).soundFontDirectoryPath;
    f.list = listSoundfonts(app.paths.soundFontDirectoryPath);
    if (f.list.empty()) {
        showError(app.ui, "No soundfont files found.");
        return;
    }
    int index = drawIndex(app, f.list.size());
    f.soundfontCount = int(f.list.size());
    f.fontMain = a.engine ? a.engine->openSoundfont(f.list[size_t(index)]) : 0;
    if (f.fontMain == 0) {
        showError(app.ui, "Failed to load the selected soundfont.");
        return;
    }
    a.engine->setStreamSoundfont(a.musicStream, f.fontMain);
}

bool streamHasSoundfont(App& app, Handle stream) {
    engine::AudioEngine* eng = audioEngine(app);
    return eng && eng->streamSoundfont(stream) != 0;
}

void rotateSoundfont(App& app) {
    AudioState& a = app.audio;
    AudioSoundfonts& f = a.soundfonts;
    if (!f.rotationSeeded) {
        f.rotationRandom.seed(app.random.seeds.next());
        f.rotationSeeded = true;
    }
    if (app.settings.directoryPaths.empty() || !a.engine)
        return;
    const int before = app.settings.songsBeforeSoundfontChange;
    if (before != 0 && f.songsSinceSoundfontChange >= before && !f.list.empty()) {
        int index = std::uniform_int_distribution<int>(0, int(f.list.size()) - 1)(f.rotationRandom);
        f.songsSinceSoundfontChange = 0;
        if (index >= f.soundfontCount)
            index = 0;
        f.currentSoundfontIndex = index;
        const std::string& path = f.list[size_t(index)];
        Handle font = a.engine->openSoundfont(path);
        if (font == 0) {
            logErr("Error loading sound font from " + path + ": " +
                   std::to_string(engineErrorCode(a.engine.get())));
            return;
        }
        if (a.loadIntoMain) {
            releaseFont(a.engine.get(), f.fontMain);
            f.fontIndexMain = index;
            if (!a.engine->setStreamSoundfont(a.musicStream, font)) {
                logErr("Error setting sound font for midiStream: " +
                       std::to_string(engineErrorCode(a.engine.get())));
                a.engine->release(font);
                restartAudio(app);
                return;
            }
            f.fontMain = font;
        } else {
            releaseFont(a.engine.get(), f.fontNext);
            f.fontIndexNext = index;
            if (!a.engine->setStreamSoundfont(a.musicStreamNext, font)) {
                logErr("Error setting sound font for midiStreamNext: " +
                       std::to_string(engineErrorCode(a.engine.get())));
                a.engine->release(font);
                reloadSoundfonts(app);
                return;
            }
            f.fontNext = font;
        }
    }
    if (app.stations.player.previousKind == int32_t(MusicType::Midi)) {
        if (a.loadIntoMain && !streamHasSoundfont(app, a.musicStream))
            selectSoundfont(app, f.fontIndexMain);
        else if (!a.loadIntoMain && !streamHasSoundfont(app, a.musicStreamNext))
            selectSoundfont(app, f.fontIndexNext);
    }
}

} // namespace tr

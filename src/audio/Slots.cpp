#include "audio/Slots.hpp"

#include "app/App.hpp"
#include "audio/Equaliser.hpp"
#include "audio/Fades.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loudness.hpp"
#include "audio/Soundfonts.hpp"
#include "common/Log.hpp"
#include "engine/UrlStream.hpp"
#include "library/Library.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/Selection.hpp"
#include "stations/Sequencer.hpp"

#include <chrono>
#include <string>
#include <thread>

namespace tr {
namespace {

// Replays of a failed load choose a replacement; a library or station list in which nothing
// opens must not recurse without end.
constexpr int kMaxReplacements = 20;

// Stores `handle` in `slot`. The handle it held before is freed, unless another slot still
// holds it (after startPlayback both names of the pair hold the playing handle): a stopped
// stream is never left open behind a reloaded slot.
void storeInSlot(App& app, std::atomic<Handle>& slot, Handle handle) {
    AudioState& a = app.audio;
    Handle old = slot.exchange(handle);
    if (old == 0 || old == handle || !a.engine)
        return;
    for (std::atomic<Handle>* other :
         {&a.musicStream, &a.musicStreamNext, &a.trackerStream, &a.trackerStreamNext})
        if (other != &slot && other->load() == old)
            return;
    a.engine->release(old);
}

bool validSongIndices(const App& app, const Pick& pick) {
    const Library& lib = app.library.playlists;
    if (pick.index < 0 || size_t(pick.index) >= lib.size()) {
        logErr("Error: Invalid playlist index.");
        return false;
    }
    if (pick.song < 0 || size_t(pick.song) >= lib[size_t(pick.index)].songs.size()) {
        logErr("Error: Invalid song index.");
        return false;
    }
    return true;
}

bool isPlaylistAddress(const std::string& url) {
    return url.find(".pls") != std::string::npos || url.find(".m3u") != std::string::npos;
}

Handle loadPick(App& app, const Pick& pick, int depth);

Handle loadStream(App& app, bool isStation, const Pick& pick, int depth) {
    AudioState& a = app.audio;
    PlayerState& p = app.stations.player;
    const bool searchMode = p.searchResultsMode;
    if (!isStation && !searchMode && !validSongIndices(app, pick))
        return 0;

    std::string url;
    std::string name;
    bool found = true;
    if (!isStation && !searchMode) {
        Song& song = app.library.playlists[size_t(pick.index)].songs[size_t(pick.song)];
        url = song.songPath;
        song.playCount += 1;
        a.currentSongPath = url.substr(0, 259);
        name = songTitleFromPath(url, 256);
    } else if (searchMode) {
        found = a.stations.useDirectoryResult &&
                a.stations.useDirectoryResult(app, p.internetStationIndex, url, name);
    } else if (p.customInternetPick) {
        const auto& list = app.stations.currentStation.internetRadioStations;
        found = p.customInternetIndex >= 0 && size_t(p.customInternetIndex) < list.size();
        if (found) {
            url = list[size_t(p.customInternetIndex)].url;
            name = list[size_t(p.customInternetIndex)].name;
        }
    } else {
        const auto& list = app.radio.internetStations;
        found = p.internetStationIndex >= 0 && size_t(p.internetStationIndex) < list.size();
        if (found) {
            url = list[size_t(p.internetStationIndex)].url;
            name = list[size_t(p.internetStationIndex)].name;
        }
    }
    if (!found)
        logErr("Error: Invalid station index.");

    const bool station = isStation || searchMode;
    if (station && found && isPlaylistAddress(url) && a.stations.resolvePlaylist) {
        // Only the first of the two playlist kinds that the address names is tried; the
        // resolver reads ".pls" before ".m3u".
        std::vector<std::string> entries = a.stations.resolvePlaylist(app, url);
        if (!entries.empty())
            url = entries.front();
    }

    a.loadedPlaylistIndex = pick.index;
    a.loadedSongIndex = station ? 0 : pick.song;

    const bool intoMain = a.loadIntoMain.load();
    std::atomic<Handle>& slot = intoMain ? a.musicStream : a.musicStreamNext;
    for (int attempt = 0; attempt < 3 && found; ++attempt) {
        logOut(intoMain ? "Loading song/radio into main musicStream."
                        : "Loading next song/radio into musicStreamNext.");
        Handle h = 0;
        int error = 0;
        if (a.engine) {
            if (station) {
                h = a.stations.openUrlStream ? a.stations.openUrlStream(app, url)
                                             : engine::createUrlStream(*a.engine, url);
                error = engineErrorCode(a.engine.get());
            } else {
                h = a.engine->createFileStream(url, true);
                error = engineErrorCode(a.engine.get());
            }
        }
        storeInSlot(app, slot, h);
        if (h != 0) {
            a.engine->setVolume(h, 0.0f);
            if (station && a.stations.readStationMetadata)
                a.stations.readStationMetadata(app, h);
            a.currentTitle = name;
            return h;
        }
        logErr("Error creating stream. Error code: " + std::to_string(error));
        if (station) {
            std::string fixed =
                a.stations.repairStationUrl ? a.stations.repairStationUrl(app, name) : "";
            if (!fixed.empty()) {
                url = fixed;
                logOut("URL fixed. Retrying...");
            } else {
                logOut("Failed to fix URL. Retrying with original...");
            }
        }
    }
    if (!found)
        storeInSlot(app, slot, 0);

    logErr("Failed to create stream after 3 attempts. Attempting to play next song.");
    if (depth >= kMaxReplacements || !a.engine) {
        logErr("Giving up: no replacement could be opened either.");
        return 0;
    }
    Pick next;
    if (station && p.customInternetPick && !searchMode) {
        next = selectForCustomStation(app);
    } else if (station) {
        int count =
            searchMode
                ? (a.stations.directoryResultCount ? a.stations.directoryResultCount(app) : 0)
                : int(app.radio.internetStations.size());
        p.internetStationIndex =
            p.internetStationIndex + 1 < count ? p.internetStationIndex + 1 : 0;
        next = Pick{p.internetStationIndex, 0, p.internetStationIndex, 0};
    } else {
        next = selectNext(app);
    }
    return loadPick(app, next, depth + 1);
}

Handle loadModule(App& app, const Pick& pick) {
    AudioState& a = app.audio;
    if (!validSongIndices(app, pick))
        return 0;
    a.loadedPlaylistIndex = pick.index;
    a.loadedSongIndex = pick.song;
    Song& song = app.library.playlists[size_t(pick.index)].songs[size_t(pick.song)];
    song.playCount += 1;
    a.currentSongPath = song.songPath.substr(0, 259);

    const bool intoMain = a.loadIntoMain.load();
    logOut(intoMain ? "Loading song into main trackerStream as HMUSIC."
                    : "Loading next song into trackerStreamNext as HMUSIC.");
    std::atomic<Handle>& slot = intoMain ? a.trackerStream : a.trackerStreamNext;
    Handle h = a.engine ? a.engine->createModuleStream(song.songPath, true) : 0;
    const int error = engineErrorCode(a.engine.get());
    storeInSlot(app, slot, h);
    if (h == 0) {
        logErr(std::string(intoMain ? "Error creating trackerStream (HMUSIC). Error code: "
                                    : "Error creating trackerStreamNext (HMUSIC). Error code: ") +
               std::to_string(error));
        return 0;
    }
    if (intoMain) {
        a.engine->setVolume(h, app.settings.volumeLevel);
        if (!a.engine->play(h))
            logErr("Error playing trackerStream (HMUSIC). Error code: " +
                   std::to_string(engineErrorCode(a.engine.get())));
    } else {
        a.engine->setVolume(h, 0.0f);
    }
    a.currentTitle = songTitleFromPath(song.songPath, 256);
    return h;
}

// A replacement chosen by a failed load: a tracker module that the selection drew is loaded as
// a module, everything else as a stream.
Handle loadPick(App& app, const Pick& pick, int depth) {
    const PlayerState& p = app.stations.player;
    if (!p.pickIsStation && p.currentKind == int32_t(MusicType::Tracker))
        return loadModule(app, pick);
    return loadStream(app, p.pickIsStation, pick, depth);
}

} // namespace

engine::AudioEngine* audioEngine(App& app) {
    return app.audio.engine.get();
}

int engineErrorCode(const engine::AudioEngine* engine) {
    return engine ? int(engine->lastError()) : int(engine::EngineError::Init);
}

void audioSleep(App& app, int ms) {
    if (ms <= 0)
        return;
    AudioState& a = app.audio;
    if (a.sleep) {
        a.sleep(ms);
        return;
    }
    const unsigned generation = a.generation.load();
    std::unique_lock lock(a.sleepMutex);
    a.sleepWake.wait_for(lock, std::chrono::milliseconds(ms),
                         [&] { return a.generation.load() != generation; });
}

Handle playingHandle(const App& app) {
    const AudioState& a = app.audio;
    const bool tracker = app.stations.player.currentKind == int32_t(MusicType::Tracker);
    if (a.loadIntoMain.load())
        return tracker ? a.trackerStreamNext.load() : a.musicStreamNext.load();
    return tracker ? a.trackerStream.load() : a.musicStream.load();
}

bool startAudio(App& app) {
    AudioState& a = app.audio;
    a.generation.fetch_add(1);
    a.engine = std::make_shared<engine::AudioEngine>(a.engineOptions);
    return a.engine->outputReady();
}

void initAudio(App& app) {
    if (!startAudio(app)) {
        showError(app.ui, "Failed to initialize audio library!");
        releaseAudio(app);
    }
    setUpSoundfonts(app);
}

void releaseAudio(App& app) {
    AudioState& a = app.audio;
    if (a.releaseBook)
        a.releaseBook(); // what was heard of a book is kept
    {
        std::lock_guard lock(a.sleepMutex);
        a.generation.fetch_add(1);
    }
    a.sleepWake.notify_all();
    std::shared_ptr<engine::AudioEngine> eng = std::move(a.engine);
    a.engine.reset();
    Handle slots[4] = {a.musicStream.exchange(0), a.musicStreamNext.exchange(0),
                       a.trackerStream.exchange(0), a.trackerStreamNext.exchange(0)};
    if (eng) {
        for (Handle h : slots)
            eng->stop(h);
        for (Handle h : slots)
            eng->release(h);
        for (const auto& entry : a.soundfonts.opened)
            eng->release(entry.second);
        // The book stream too: handles start again at 1 in the next engine, so a kept one
        // would name another stream.
        if (a.bookStream != 0) {
            eng->setEndCallback(a.bookStream, {});
            eng->stop(a.bookStream);
            eng->release(a.bookStream);
        }
    }
    a.bookStream = 0;
    app.audiobooks.library.audioBookPlaying = false;
    app.audiobooks.player.streamGeneration.fetch_add(1);
    a.soundfonts.opened.clear();
    a.soundfonts.fontMain = a.soundfonts.fontNext = a.soundfonts.defaultFont = 0;
    app.stations.player.sequencer.currentStream = 0;
    // A release worker of the released engine no longer counts: it touches nothing now.
    app.stations.player.sequencer.releaseInProgress = 0;
    // The engine goes with the last worker that still holds it.
}

void restartAudio(App& app) {
    releaseAudio(app);
    initAudio(app);
    startPlayback(app);
}

void toggleAudio(App& app) {
    AudioState& a = app.audio;
    bool playing = false;
    if (a.engine)
        for (Handle h : {a.musicStream.load(), a.musicStreamNext.load(), a.trackerStream.load(),
                         a.trackerStreamNext.load()})
            if (h && a.engine->channelState(h) == engine::ChannelState::Playing)
                playing = true;
    if (playing) {
        releaseAudio(app);
    } else {
        initAudio(app);
        startPlayback(app);
    }
    app.display.displayRefreshRequested = true;
}

void togglePause(App& app) {
    AudioState& a = app.audio;
    if (!a.engine)
        return;
    const bool tracker = app.stations.player.currentKind == int32_t(MusicType::Tracker);
    const Handle slots[2] = {tracker ? a.trackerStream.load() : a.musicStream.load(),
                             tracker ? a.trackerStreamNext.load() : a.musicStreamNext.load()};
    for (Handle h : slots) {
        engine::ChannelState state = a.engine->channelState(h);
        if (state == engine::ChannelState::Playing) {
            a.engine->pause(h);
            return;
        }
        if (state == engine::ChannelState::Paused) {
            a.engine->play(h);
            return;
        }
    }
}

void stopAllStreams(App& app) {
    AudioState& a = app.audio;
    if (!a.engine)
        return;
    a.engine->stop(a.musicStream);
    a.engine->stop(a.musicStreamNext);
    for (std::atomic<Handle>* slot : {&a.trackerStream, &a.trackerStreamNext}) {
        Handle h = slot->exchange(0);
        a.engine->stop(h);
        if (h && h != a.trackerStream && h != a.trackerStreamNext)
            a.engine->release(h);
    }
}

Handle loadTrackerSong(App& app, const Pick& pick) {
    return loadModule(app, pick);
}

Handle loadSongOrStation(App& app, bool isStation, const Pick& pick) {
    return loadStream(app, isStation, pick, 0);
}

void startPlayback(App& app) {
    AudioState& a = app.audio;
    PlayerState& p = app.stations.player;
    if (!a.engine)
        return;
    Pick pick = selectNext(app);
    a.loadIntoMain = false;
    Handle h = 0;
    if (!p.pickIsStation && p.currentKind == int32_t(MusicType::Tracker)) {
        h = loadTrackerSong(app, pick);
        a.trackerStream = h;
        if (h == 0) {
            logErr("Error loading trackerStream: " +
                   std::to_string(engineErrorCode(a.engine.get())));
            return;
        }
    } else {
        h = loadSongOrStation(app, p.pickIsStation, pick);
    }
    // A failed stream may have been replaced by a module that the selection drew instead.
    const bool tracker = !p.pickIsStation && p.currentKind == int32_t(MusicType::Tracker);
    (tracker ? a.trackerStream : a.musicStream) = h;
    a.engine->setVolume(h, 0.0f);
    if (!a.engine->play(h))
        logErr(
            std::string(tracker ? "Error playing trackerStream: " : "Error playing musicStream: ") +
            std::to_string(engineErrorCode(a.engine.get())));
    if (tracker)
        setTrackerTiming(app, h);
    else
        setStreamTiming(app, h);
    p.sequencer.currentStream = h;
    // The first song after a start is equalised like every later one (before its level is
    // measured: the level is read after the filters).
    attachEq(app, EqTarget::Music, h);
    raiseVolume(app, *a.engine, h, raiseSettingsOf(app));
}

} // namespace tr

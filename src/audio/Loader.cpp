#include "audio/Loader.hpp"

#include "app/App.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "audio/Soundfonts.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "engine/UrlStream.hpp"
#include "library/Library.hpp"
#include "library/Stats.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/NowPlaying.hpp"
#include "stations/SongFileCheck.hpp"

#include <chrono>
#include <limits>
#include <string>

namespace tr {
namespace {

// Replacements of a failed load: a library or station list in which nothing opens must not
// try without end.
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

Handle openModule(engine::AudioEngine& eng, const LoadRequest& r) {
    logOut(r.intoMain ? "Loading song into main trackerStream as HMUSIC."
                      : "Loading next song into trackerStreamNext as HMUSIC.");
    Handle h = eng.createModuleStream(r.url, false);
    if (h == 0)
        logErr(std::string(r.intoMain ? "Error creating trackerStream (HMUSIC). Error code: "
                                      : "Error creating trackerStreamNext (HMUSIC). Error code: ") +
               std::to_string(engineErrorCode(&eng)));
    return h;
}

// The request the selection's latest pick gives, with its kinds (read before they are put back).
LoadRequest describeSelected(App& app, const Pick& pick, const LoadRequest* failed) {
    LoadRequest r = describePick(app, pick);
    if (failed) {
        r.stationsTried = failed->stationsTried + (r.network ? 1 : 0);
        r.replacements = failed->replacements + 1;
    }
    return r;
}

void startWorker(App& app, LoadRequest request, std::uint64_t id, LoadReady ready);

// A file found missing by a load starts a new check of the library's files, but not more
// often than this.
constexpr std::chrono::seconds kFileRecheckInterval{60};

void runAfterLoad(App& app) {
    std::vector<std::function<void(App&)>> work;
    work.swap(app.audio.loader.afterLoad);
    for (auto& w : work)
        w(app);
}

// Back on the user-interface thread with what the worker opened.
void finishLoad(App& app, const std::shared_ptr<engine::AudioEngine>& eng, LoadRequest r, Handle h,
                std::uint64_t id, LoadReady ready) {
    AudioState& a = app.audio;
    if (a.loader.latest.load() != id || a.engine != eng) {
        if (h)
            eng->release(h); // superseded, or the audio was released meanwhile
        if (r.fontOpened)
            eng->release(r.font);
        return;
    }
    adoptRequestSoundfont(app, r);
    if (a.stations.adoptRepairedUrl)
        for (const auto& [name, url] : r.repaired)
            a.stations.adoptRepairedUrl(app, name, url);
    if (h == 0) {
        noteFailedLoad(app, r);
        if (r.missing &&
            std::chrono::steady_clock::now() - a.loader.lastFileCheck >= kFileRecheckInterval)
            checkSongFiles(app); // one file gone: others may be too (an unmounted drive)
        LoadRequest next;
        if (chooseReplacement(app, r, next)) {
            startWorker(app, std::move(next), id, std::move(ready));
            return;
        }
        a.loader.pending = false;
        runAfterLoad(app);
        return;
    }
    a.loader.pending = false;
    ready(app, r, h);
    runAfterLoad(app);
}

void startWorker(App& app, LoadRequest request, std::uint64_t id, LoadReady ready) {
    AudioState& a = app.audio;
    std::shared_ptr<engine::AudioEngine> eng = a.engine;
    if (!eng) {
        a.loader.pending = false;
        return;
    }
    if (!request.network && request.found)
        planStart(app, request, -1.0);
    StationHooks hooks = a.stations;
    app.workers.start([&app, eng, hooks = std::move(hooks), request = std::move(request), id,
                       ready = std::move(ready)]() mutable {
        // A newer change, or the program exiting, ends the attempts.
        auto superseded = [&app, id] {
            return app.audio.loader.latest.load() != id || app.workers.stopRequested().load();
        };
        Handle h = superseded() ? 0 : openRequest(app, *eng, hooks, request, superseded);
        if (h != 0 && !request.network)
            chooseStart(*eng, request, h);
        app.ui.post(
            [&app, eng, request = std::move(request), h, id, ready = std::move(ready)]() mutable {
                finishLoad(app, eng, std::move(request), h, id, std::move(ready));
            });
    });
}

} // namespace

void noteFailedLoad(App& app, const LoadRequest& r) {
    if (!r.network && r.found && !soundfontFailedFor(r))
        app.audio.loader.brokenFiles.insert(r.url);
    // What never opened is no play: the next pick does not count it.
    discardSongStart(app);
}

PlayingKinds playingKinds(const App& app) {
    const PlayerState& p = app.stations.player;
    return {p.currentKind, p.previousKind, p.pickIsStation};
}

void restoreKinds(App& app, const PlayingKinds& kinds) {
    PlayerState& p = app.stations.player;
    p.currentKind = kinds.currentKind;
    p.previousKind = kinds.previousKind;
    p.pickIsStation = kinds.pickIsStation;
}

LoadRequest describePick(App& app, const Pick& pick) {
    AudioState& a = app.audio;
    PlayerState& p = app.stations.player;
    LoadRequest r;
    r.pick = pick;
    r.kind = p.currentKind;
    r.pickIsStation = p.pickIsStation;
    r.customInternetPick = p.customInternetPick;
    r.intoMain = a.loadIntoMain.load();
    r.tracker = !p.pickIsStation && trackerPlaying(app);
    const bool searchMode = p.searchResultsMode;
    r.network = (p.pickIsStation || searchMode) && !r.tracker;
    if (!r.network) {
        r.found = validSongIndices(app, pick);
        if (r.found) {
            r.url = app.library.playlists[size_t(pick.index)].songs[size_t(pick.song)].songPath;
            r.name = songTitleFromPath(r.url, 256);
            if (r.kind == ItemKind::Midi)
                prepareRotation(app, r);
        }
        return r;
    }
    if (searchMode) {
        r.found = a.stations.useDirectoryResult &&
                  a.stations.useDirectoryResult(app, p.internetStationIndex, r.url, r.name);
    } else {
        const auto& list = p.customInternetPick ? app.stations.currentStation.internetRadioStations
                                                : app.radio.internetStations;
        const int index = p.customInternetPick ? p.customInternetIndex : p.internetStationIndex;
        r.found = index >= 0 && size_t(index) < list.size();
        if (r.found) {
            r.url = list[size_t(index)].url;
            r.name = list[size_t(index)].name;
        }
    }
    if (!r.found)
        logErr("Error: Invalid station index.");
    return r;
}

void chooseStart(engine::AudioEngine& eng, LoadRequest& r, Handle h) {
    r.length = eng.length(h);
    r.start = 0.0;
    r.startedAtRandom = r.randomStart && (r.tracker || r.length >= kRandomStartLength);
    if (!r.startedAtRandom)
        return;
    r.start = r.startDraw * (r.length - r.minimumPlay);
    if (!eng.seek(h, r.start))
        return;
    // A start in a quiet intro or between movements moves on to where the music is.
    const double sound = eng.skipToSound(h, kSoundLookAheadSeconds);
    if (sound > r.start)
        r.start = sound;
}

Handle openRequest(App& app, engine::AudioEngine& eng, const StationHooks& hooks, LoadRequest& r,
                   const std::function<bool()>& superseded) {
    if (!r.found)
        return 0;
    if (!r.network && !fileExists(r.url)) {
        // Gone since the library was read (a deleted file, an unmounted drive).
        r.missing = true;
        logErr("Song file not found: " + r.url);
        return 0;
    }
    if (r.tracker)
        return openModule(eng, r);
    if (!r.fontPath.empty() && r.font == 0 && !r.fontOpened) {
        // The song starts with its soundfont (the rotation's, or the default when no MIDI song
        // has loaded it yet), loaded here rather than on the user-interface thread.
        r.font = eng.openSoundfont(r.fontPath);
        r.fontOpened = r.font != 0;
        r.fontError = engineErrorCode(&eng);
    }
    std::string url = r.url;
    if (r.network && isPlaylistAddress(url) && hooks.resolvePlaylist) {
        // Only the first of the two playlist kinds that the address names is tried; the
        // resolver reads ".pls" before ".m3u".
        std::vector<std::string> entries = hooks.resolvePlaylist(app, url);
        if (!entries.empty())
            url = entries.front();
    }
    for (int attempt = 0; attempt < 3 && !superseded(); ++attempt) {
        logOut(r.intoMain ? "Loading song/radio into main musicStream."
                          : "Loading next song/radio into musicStreamNext.");
        Handle h = 0;
        if (r.network)
            h = hooks.openUrlStream ? hooks.openUrlStream(app, eng, url)
                                    : engine::createUrlStream(eng, url);
        else
            h = eng.createFileStream(url, false, r.font);
        const int error = engineErrorCode(&eng);
        if (h != 0) {
            r.url = url;
            return h;
        }
        logErr("Error creating stream. Error code: " + std::to_string(error));
        if (r.network && !superseded()) {
            std::string fixed = hooks.repairStationUrl ? hooks.repairStationUrl(app, r.name) : "";
            if (!fixed.empty()) {
                url = fixed;
                r.repaired.emplace_back(r.name, fixed);
                logOut("URL fixed. Retrying...");
            } else {
                logOut("Failed to fix URL. Retrying with original...");
            }
        }
    }
    logErr("Failed to create stream after 3 attempts. Attempting to play next song.");
    return 0;
}

bool chooseReplacement(App& app, const LoadRequest& failed, LoadRequest& next) {
    PlayerState& p = app.stations.player;
    // A module gets no retry and no new pick; neither does a song index outside the library.
    if (failed.tracker || (!failed.network && !failed.found))
        return false;
    if (failed.replacements >= kMaxReplacements || !app.audio.engine) {
        logErr("Giving up: no replacement could be opened either.");
        return false;
    }
    const PlayingKinds playing = playingKinds(app);
    p.pickIsStation = failed.pickIsStation;
    p.currentKind = failed.kind;
    Pick pick;
    if (failed.network && failed.stationsTried >= kStationsPerChange) {
        // Enough stations for one change: local music, when the library has any. The
        // search-results mode would describe the pick as a directory result.
        if (app.library.playlists.empty()) {
            restoreKinds(app, playing);
            logErr("No station opened and there is no local music to play instead.");
            return false;
        }
        const bool searchMode = p.searchResultsMode;
        p.searchResultsMode = false;
        p.pickIsStation = false;
        pick = pickUniformSong(app);
        p.pickIsStation = false;
        next = describeSelected(app, pick, &failed);
        p.searchResultsMode = searchMode;
        restoreKinds(app, playing);
        return true;
    }
    if (failed.network && failed.customInternetPick && !p.searchResultsMode) {
        pick = selectForCustomStation(app);
    } else if (failed.network) {
        const int count = p.searchResultsMode ? (app.audio.stations.directoryResultCount
                                                     ? app.audio.stations.directoryResultCount(app)
                                                     : 0)
                                              : int(app.radio.internetStations.size());
        p.internetStationIndex =
            p.internetStationIndex + 1 < count ? p.internetStationIndex + 1 : 0;
        pick = Pick{p.internetStationIndex, 0, p.internetStationIndex, false};
    } else {
        pick = selectNext(app);
    }
    next = describeSelected(app, pick, &failed);
    restoreKinds(app, playing);
    return true;
}

void adoptLoaded(App& app, const LoadRequest& r, Handle h) {
    AudioState& a = app.audio;
    const bool intoMain = a.loadIntoMain.load();
    std::atomic<Handle>& slot = r.tracker ? (intoMain ? a.trackerStream : a.trackerStreamNext)
                                          : (intoMain ? a.musicStream : a.musicStreamNext);
    storeInSlot(app, slot, h);
    a.loadedPlaylistIndex = r.pick.index;
    a.loadedSongIndex = r.network ? 0 : r.pick.song;
    if (!r.network) {
        Song& song = app.library.playlists[size_t(r.pick.index)].songs[size_t(r.pick.song)];
        if (song.playCount < std::numeric_limits<int>::max())
            song.playCount += 1; // a stored count at the top of the range stays there
        a.currentSongPath = r.url.substr(0, 259);
    }
    if (a.engine) {
        a.engine->setVolume(h, 0.0f);
        if (r.network && a.stations.readStationMetadata)
            a.stations.readStationMetadata(app, h);
    }
    a.currentTitle = r.name;
}

void beginLoad(App& app, LoadRequest request, LoadReady ready) {
    AudioState& a = app.audio;
    if (!a.loader.fileCheckRunning &&
        librarySongCount(app.library.playlists) != a.loader.checkedSongs)
        checkSongFiles(app);
    const std::uint64_t id = a.loader.latest.fetch_add(1) + 1;
    a.loader.pending = true;
    startWorker(app, std::move(request), id, std::move(ready));
}

bool loadPending(const App& app) {
    return app.audio.loader.pending;
}

void cancelLoad(App& app) {
    app.audio.loader.latest.fetch_add(1);
    app.audio.loader.pending = false;
    app.audio.loader.afterLoad.clear();
}

void whenLoaded(App& app, std::function<void(App&)> work) {
    if (app.audio.loader.pending)
        app.audio.loader.afterLoad.push_back(std::move(work));
    else
        work(app);
}

} // namespace tr

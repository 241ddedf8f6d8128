#include "audio/Slots.hpp"

#include "app/App.hpp"
#include "audio/Equaliser.hpp"
#include "audio/Fades.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loader.hpp"
#include "audio/Loudness.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Soundfonts.hpp"
#include "common/Log.hpp"
#include "engine/UrlStream.hpp"
#include "library/Library.hpp"
#include "platform/ui/UiService.hpp"
#include "stations/NowPlaying.hpp"
#include "stations/Selection.hpp"

#include <chrono>
#include <string>
#include <thread>

namespace tr {
namespace {

// Opens a request and its replacements on the calling thread.
Handle loadNow(App& app, LoadRequest r) {
    AudioState& a = app.audio;
    for (;;) {
        Handle h = a.engine ? openRequest(app, *a.engine, a.stations, r, [] { return false; }) : 0;
        if (h != 0) {
            adoptLoaded(app, r, h);
            return h;
        }
        noteFailedLoad(app, r);
        LoadRequest next;
        if (!chooseReplacement(app, r, next))
            return 0;
        // A replacement is loaded as the selection left its kind.
        PlayerState& p = app.stations.player;
        p.currentKind = next.kind;
        p.pickIsStation = next.pickIsStation;
        r = std::move(next);
    }
}

bool anySlotActive(const AudioState& a) {
    if (!a.engine)
        return false;
    for (Handle h : {a.musicStream.load(), a.musicStreamNext.load(), a.trackerStream.load(),
                     a.trackerStreamNext.load()})
        if (h && a.engine->channelState(h) != engine::ChannelState::Stopped)
            return true;
    return false;
}

// The first song, once it is open: both names of the pair hold it.
void startFirst(App& app, const LoadRequest& r, Handle h) {
    AudioState& a = app.audio;
    PlayerState& p = app.stations.player;
    p.previousKind = p.currentKind;
    p.currentKind = r.kind;
    p.pickIsStation = r.pickIsStation;
    a.loadIntoMain = false;
    adoptLoaded(app, r, h);
    (r.tracker ? a.trackerStream : a.musicStream) = h;
    a.engine->setVolume(h, 0.0f);
    if (!a.engine->play(h))
        logErr(std::string(r.tracker ? "Error playing trackerStream: "
                                     : "Error playing musicStream: ") +
               std::to_string(engineErrorCode(a.engine.get())));
    takeStart(app, r); // chosen and seeked to by the loader
    p.sequencer.currentStream = h;
    // The first song after a start is equalised like every later one (before its level is
    // measured: the level is read after the filters). Nothing else plays, so it is heard while
    // its level is measured.
    attachEq(app, EqTarget::Music, h);
    startRaise(app, h, /*soundWhileMeasuring=*/true);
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
    const bool tracker = trackerPlaying(app);
    if (a.loadIntoMain.load())
        return tracker ? a.trackerStreamNext.load() : a.musicStreamNext.load();
    return tracker ? a.trackerStream.load() : a.musicStream.load();
}

bool startAudio(App& app) {
    AudioState& a = app.audio;
    a.generation.fetch_add(1);
    a.engine = std::make_shared<engine::AudioEngine>(a.engineOptions);
    app.stations.selection.stopPlayback = [](App& owner) { stopAllSlots(owner); };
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
    cancelLoad(app);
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
    // A paused slot counts as active: starting the audio over it would leave it unreleased.
    if (anySlotActive(app.audio)) {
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
    engine::AudioEngine& eng = *a.engine;
    // The item the user hears decides; during a crossfade the outgoing item (in the pair that
    // loadIntoMain names) pauses and resumes with it, so its fade goes on where it stopped.
    const Handle heard = playingHandle(app);
    const engine::ChannelState state = eng.channelState(heard);
    if (heard != 0 && state != engine::ChannelState::Stopped) {
        const bool pausing = state == engine::ChannelState::Playing;
        const bool intoMain = a.loadIntoMain.load();
        for (Handle h : {heard, intoMain ? a.musicStream.load() : a.musicStreamNext.load(),
                         intoMain ? a.trackerStream.load() : a.trackerStreamNext.load()}) {
            const engine::ChannelState now = eng.channelState(h);
            if (pausing && now == engine::ChannelState::Playing)
                eng.pause(h);
            else if (!pausing && now == engine::ChannelState::Paused)
                eng.play(h);
        }
        return;
    }
    // Nothing heard in the playing pair: the first active slot of the current kind.
    const bool tracker = trackerPlaying(app);
    const Handle slots[2] = {tracker ? a.trackerStream.load() : a.musicStream.load(),
                             tracker ? a.trackerStreamNext.load() : a.musicStreamNext.load()};
    for (Handle h : slots) {
        engine::ChannelState now = eng.channelState(h);
        if (now == engine::ChannelState::Playing) {
            eng.pause(h);
            return;
        }
        if (now == engine::ChannelState::Paused) {
            eng.play(h);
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
    LoadRequest r = describePick(app, pick);
    r.tracker = true;
    r.network = false;
    if (!r.found)
        return 0;
    return loadNow(app, r);
}

Handle loadSongOrStation(App& app, bool isStation, const Pick& pick) {
    PlayerState& p = app.stations.player;
    // The pick is described as the caller names it; the flag is the pick's, not a tuning.
    const bool was = p.pickIsStation;
    p.pickIsStation = isStation;
    LoadRequest r = describePick(app, pick);
    p.pickIsStation = was;
    r.tracker = false;
    r.network = isStation || p.searchResultsMode;
    if (!r.found && !r.network)
        return 0;
    return loadNow(app, r);
}

void startPlayback(App& app) {
    AudioState& a = app.audio;
    if (!a.engine)
        return;
    // While something plays (or is paused) a new first song would be loaded over it: a song
    // change fades it out instead.
    if (anySlotActive(a)) {
        changeSong(app);
        return;
    }
    const PlayingKinds playing = playingKinds(app);
    a.loadIntoMain = false;
    Pick pick = selectNext(app);
    LoadRequest r = describePick(app, pick);
    restoreKinds(app, playing);
    beginLoad(app, std::move(r), startFirst);
}

} // namespace tr

#include "audio/Sequencer.hpp"

#include "app/App.hpp"
#include "audio/Equaliser.hpp"
#include "audio/Fades.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Loader.hpp"
#include "audio/Loudness.hpp"
#include "audio/Slots.hpp"
#include "audio/Soundfonts.hpp"
#include "common/Log.hpp"
#include "library/Search.hpp"
#include "stations/Selection.hpp"
#include "stations/StationList.hpp"

#include <chrono>
#include <cmath>
#include <random>

namespace tr {
namespace {

// While a book plays, local songs take the book play times.
bool audioBookPlaying(const App& app) {
    return app.audiobooks.library.audioBookPlaying;
}

double fadeSeconds(const App& app) {
    return app.settings.FADE_DURATION_MS / 1000.0;
}

double crandUnit(App& app) {
    return app.random.rand() / 32767.0;
}

// The shortest start-to-end span a random start must leave.
double minimumPlay(const App& app) {
    double m =
        audioBookPlaying(app) ? app.settings.bookPlayDurationMin : app.settings.songPlayDurationMin;
    return std::max(m, 3.0);
}

void leaveHistoryNavigation(PlayerState& p) {
    p.sequencer.historyNavigation = HistoryWalk::Off;
    p.historyPosition = p.historyCount - 1;
}

// The song change's pick and kinds: the history walk's entry, a requested song or the selection.
Pick choosePick(App& app) {
    PlayerState& p = app.stations.player;
    SequencerState& s = p.sequencer;
    const auto& history = app.stations.songHistory;
    if (s.historyNavigation == HistoryWalk::Walking ||
        s.historyNavigation == HistoryWalk::StepBackAsked) {
        if (s.historyNavigation == HistoryWalk::Walking)
            p.historyPosition += 1;
        else
            s.historyNavigation = HistoryWalk::Walking;
        if (p.historyPosition >= 0 && size_t(p.historyPosition) < history.size()) {
            const HistoryEntry& e = history[size_t(p.historyPosition)];
            if (ItemKind(e.songType) == ItemKind::InternetStation)
                p.internetStationIndex = e.plistIndex;
            p.pickIsStation = ItemKind(e.songType) == ItemKind::InternetStation;
            p.previousKind = p.currentKind;
            p.currentKind = ItemKind(e.songType);
            return Pick{e.plistIndex, e.songIndex, -1, false};
        }
        // The history changed under the walk (cleared or replaced): play on normally.
        leaveHistoryNavigation(p);
    }
    auto localPick = [&](int32_t playlist, int32_t song) {
        p.pickIsStation = false;
        p.previousKind = p.currentKind;
        const Library& lib = app.library.playlists;
        if (playlist >= 0 && size_t(playlist) < lib.size() && song >= 0 &&
            size_t(song) < lib[size_t(playlist)].songs.size())
            p.currentKind = ItemKind(lib[size_t(playlist)].songs[size_t(song)].musicType);
        return Pick{playlist, song, -1, false};
    };
    if (s.playSearchResult) {
        std::vector<SongRef> results = songSearchResults(app);
        if (s.searchResultIndex >= 0 && size_t(s.searchResultIndex) < results.size())
            return localPick(results[size_t(s.searchResultIndex)].playlist,
                             results[size_t(s.searchResultIndex)].song);
        // A search that names nothing (no results, or an index past them): the normal
        // selection, or every change would play nothing.
    }
    if (s.playGivenSong)
        return localPick(s.givenPlaylistIndex, s.givenSongIndex);
    return p.customStationActive ? selectForCustomStation(app) : selectNext(app);
}

void refreshCurrentStream(App& app) {
    app.stations.player.sequencer.currentStream = playingHandle(app);
}

// The engine's failures are logged with the slot's name.
const char* slotName(bool tracker, bool intoMain) {
    if (tracker)
        return intoMain ? "trackerStream" : "trackerStreamNext";
    return intoMain ? "musicStream" : "musicStreamNext";
}

double nowSeconds(const SequencerState& s) {
    if (s.clock)
        return s.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A playing station whose position has stood still for the stall limit.
bool stationStalled(App& app) {
    SequencerState& s = app.stations.player.sequencer;
    engine::AudioEngine* eng = audioEngine(app);
    const double now = nowSeconds(s);
    const bool station = eng->streamKind(s.currentStream) == engine::StreamKind::Network;
    const bool playing = eng->channelState(s.currentStream) == engine::ChannelState::Playing;
    if (!station || !playing || s.stallStream != s.currentStream ||
        s.playPosition != s.stallPosition) {
        s.stallStream = s.currentStream;
        s.stallPosition = s.playPosition;
        s.stallSince = now;
        return false;
    }
    if (now - s.stallSince < s.stallLimitSeconds)
        return false;
    logErr("The station has sent nothing for " + std::to_string(int(s.stallLimitSeconds)) +
           " seconds: moving on.");
    s.stallStream = 0;
    return true;
}

} // namespace

void noteFrameTick(App& app) {
    SequencerState& s = app.stations.player.sequencer;
    const double now = nowSeconds(s);
    if (s.lastFrameTick >= 0)
        s.longestFrameTickGap = std::max(s.longestFrameTickGap, now - s.lastFrameTick);
    s.lastFrameTick = now;
}

double longestFrameTickGap(const App& app) {
    return app.stations.player.sequencer.longestFrameTickGap;
}

void stopAllSlots(App& app) {
    stopAllStreams(app);
}

namespace {

// The song change once the new item is open: the playing pair is faded out (or, while a
// release still waits, cut), the new item starts silent in the pair that loadIntoMain names
// and is raised, and the old pair is released after the fade.
void swapIn(App& app, const LoadRequest& r, Handle h) {
    PlayerState& p = app.stations.player;
    SequencerState& s = p.sequencer;
    AudioState& a = app.audio;
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng)
        return;
    app.display.displayRefreshRequested = true;
    std::lock_guard lock(a.releaseLock);
    const bool cut = s.releaseInProgress.load() != 0;
    if (cut) {
        // A release still waits: everything is cut at once (the mixer ramps it out) and freed;
        // the waiting worker frees only what it owns, which is gone by then.
        for (std::atomic<Handle>* slot :
             {&a.musicStream, &a.musicStreamNext, &a.trackerStream, &a.trackerStreamNext})
            freeSlotHandle(app, *eng, slot->load());
    } else {
        fadeOut(app, playingHandle(app));
    }
    // From here on the new item is the current one.
    p.previousKind = p.currentKind;
    p.currentKind = r.kind;
    p.pickIsStation = r.pickIsStation;

    const bool intoMain = a.loadIntoMain;
    adoptLoaded(app, r, h);
    eng->setVolume(h, 0.0f);
    if (!eng->play(h))
        logErr(std::string("Error playing ") + slotName(r.tracker, intoMain) + ": " +
               std::to_string(engineErrorCode(eng)));
    takeStart(app, r); // chosen and seeked to by the loader

    // The new item gets the music equaliser, whatever setting the window shows (before its
    // fade-in measures: the level is read after the filters).
    attachEq(app, EqTarget::Music, h);
    startRaise(app, h); // the new item's fade-in

    if (cut) // the old pair goes after the fade
        s.releaseInProgress = 0;
    else
        startReleaseWorker(app);

    // MIDI songs rotate their soundfont.
    if (r.kind == ItemKind::Midi && !r.pickIsStation)
        rotateSoundfont(app, r, h);

    if (s.historyNavigation != HistoryWalk::Off && p.historyPosition >= p.historyCount - 1)
        leaveHistoryNavigation(p);
    p.previousKind = p.currentKind;
    a.loadIntoMain = !a.loadIntoMain;
    refreshCurrentStream(app);
}

} // namespace

void changeSong(App& app) {
    PlayerState& p = app.stations.player;
    SequencerState& s = p.sequencer;
    app.display.displayRefreshRequested = true;
    s.songInfoRefreshRequested = true;

    // The selection sets the kinds of its pick; until the pick is open and swapped in, the
    // playing item keeps its own.
    const PlayingKinds playing = playingKinds(app);
    const Pick pick = choosePick(app);
    if (!audioEngine(app)) {
        restoreKinds(app, playing);
        return;
    }
    LoadRequest request = describePick(app, pick);
    restoreKinds(app, playing);
    // The item that plays keeps playing while the loader worker opens the pick.
    beginLoad(app, std::move(request), swapIn);
}

void previousSong(App& app) {
    PlayerState& p = app.stations.player;
    if (p.historyPosition <= 0)
        return;
    p.sequencer.historyNavigation = HistoryWalk::StepBackAsked;
    p.historyPosition -= 1;
    changeSong(app);
}

void nextStation(App& app) {
    walkToNextStation(app);
    changeSong(app);
}

void previousStation(App& app) {
    walkToPreviousStation(app);
    changeSong(app);
}

double randomPlayTime(App& app) {
    const SequencerState& s = app.stations.player.sequencer;
    const double fade = fadeSeconds(app);
    const double remaining = s.songLength - s.startPosition;
    if (fade >= remaining)
        return remaining - fade;
    const bool book = audioBookPlaying(app);
    const double lo = book ? app.settings.bookPlayDurationMin : app.settings.songPlayDurationMin;
    const double hi = book ? app.settings.bookPlayDurationMax : app.settings.songPlayDurationMax;
    double end = s.startPosition + lo + crandUnit(app) * (hi - lo);
    if (end > s.songLength)
        end = s.songLength - fade;
    return end - s.startPosition;
}

namespace {

// An item under 2 s plays what it has less the fade; the end is the start plus the play time.
void finishTiming(SequencerState& s, double play, double fade) {
    if (s.songLength < 2.0)
        play = std::max(0.0, s.songLength - fade);
    s.endTime = s.startPosition + play;
}

// A station plays a whole number of seconds between its bounds.
void takeStationTime(App& app) {
    PlayerState& p = app.stations.player;
    SequencerState& s = p.sequencer;
    const MusicSettings& set = app.settings;
    int lo = p.customStationActive ? set.bookPlayDurationMin : set.iSongPlayDurationMin;
    int hi = p.customStationActive ? set.bookPlayDurationMax : set.iSongPlayDurationMax;
    std::mt19937 mt = app.random.freshEngine();
    s.endTime = std::uniform_int_distribution<int>(std::min(lo, hi), std::max(lo, hi))(mt);
    s.startPosition = 0.0;
}

// Plans, chooses and takes the start of `handle` on the calling thread.
void timeNow(App& app, uint32_t handle, bool tracker) {
    engine::AudioEngine* eng = audioEngine(app);
    LoadRequest r;
    r.tracker = tracker;
    if (eng) {
        planStart(app, r, eng->length(handle));
        chooseStart(*eng, r, handle);
    }
    takeStart(app, r);
}

} // namespace

void planStart(App& app, LoadRequest& r, double knownLength) {
    const SequencerState& s = app.stations.player.sequencer;
    r.randomStart = app.settings.songPlayDurationMax > 0 &&
                    s.historyNavigation != HistoryWalk::Walking &&
                    (r.tracker || knownLength < 0 || knownLength >= kRandomStartLength);
    r.minimumPlay = minimumPlay(app);
    if (r.randomStart)
        r.startDraw = crandUnit(app);
}

void takeStart(App& app, const LoadRequest& r) {
    PlayerState& p = app.stations.player;
    SequencerState& s = p.sequencer;
    if (!r.tracker && p.pickIsStation) {
        takeStationTime(app);
        return;
    }
    const double fade = fadeSeconds(app);
    s.songLength = r.length;
    s.startPosition = r.startedAtRandom ? r.start : 0.0;
    double play = 0.0;
    if (r.startedAtRandom)
        play = randomPlayTime(app);
    else if (!r.tracker && s.songLength < kRandomStartLength)
        play = s.songLength - 2.0;
    else
        play = s.songLength - fade;
    finishTiming(s, play, fade);
}

void setTrackerTiming(App& app, uint32_t module) {
    timeNow(app, module, true);
}

void setStreamTiming(App& app, uint32_t stream) {
    if (app.stations.player.pickIsStation) {
        takeStationTime(app);
        return;
    }
    timeNow(app, stream, false);
}

void updatePlayPosition(App& app) {
    SequencerState& s = app.stations.player.sequencer;
    refreshCurrentStream(app);
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng) {
        s.playPosition = s.songLength = -1.0;
        return;
    }
    s.playPosition = eng->position(s.currentStream);
    s.songLength = eng->length(s.currentStream);
}

void checkSongEnd(App& app) {
    PlayerState& p = app.stations.player;
    SequencerState& s = p.sequencer;
    // While the audio is stopped (menu "Stop", audio toggle) nothing plays that could end; a
    // check would only draw picks that are never heard.
    // A running load counts as part of the item that plays: it neither ends nor is silence.
    if (s.releaseInProgress.load() != 0 || !audioEngine(app) || loadPending(app))
        return;
    updatePlayPosition(app); // read the position the checks below compare
    engine::AudioEngine* eng = audioEngine(app);
    // The decoder has reached its end (an item shorter than its play time, a file shorter
    // than its stated length, a start past the real end, a station that hung up): the item is
    // over, whatever its length says.
    if (eng->hasEnded(s.currentStream) || stationStalled(app)) {
        leaveHistoryNavigation(p);
        changeSong(app);
        return;
    }
    const int pos = int(s.playPosition);
    const int len = int(s.songLength);
    const int rem = int(s.endTime - s.playPosition);
    const int posMin = pos / 60, posSec = pos % 60;
    const int lenMin = len / 60, lenSec = len % 60;
    const int remMin = rem / 60, remSec = rem % 60;

    if (p.pickIsStation) { // a station ends when its play time is up
        const bool due = remMin == 0 && remSec <= 0;
        const bool pastThirty = posSec > 30 || posMin != 0;
        if ((p.stationMode == kModeStationList || p.stationMode == kModeFavoritesOnly) && due) {
            changeSong(app);
            return;
        }
        if (p.stationMode == kModeNonFavoritesOnly && due &&
            s.historyNavigation == HistoryWalk::Off && pastThirty) {
            changeSong(app);
            return;
        }
    } else if (!app.library.playlists.empty()) { // a song ends at its end time
        const bool playedSix = posSec > 5 || posMin != 0;
        if (playedSix && remMin <= 0 && remSec >= -2 && remSec <= 0) {
            leaveHistoryNavigation(p);
            changeSong(app);
            return;
        }
        const int position = posMin * 60 + posSec;
        if ((position >= lenMin * 60 + lenSec && position != -1) || posMin < 0 || posSec < 0 ||
            lenMin < 0 || lenSec < 0) {
            leaveHistoryNavigation(p);
            changeSong(app);
            return;
        }
    }

    // The silence guard: no level reading, or a level of exactly 0 all through the window.
    if (std::isnan(app.audio.loudness.averageRms.load()) || levelWindowSilent(app.audio.loudness)) {
        if (s.silenceRestarts < 5) {
            changeSong(app);
            s.silenceRestarts += 1;
        } else {
            releaseAudio(app);
            initAudio(app);
            startPlayback(app);
            s.silenceRestarts = 0;
        }
    }
}

void playLibrarySong(App& app, int32_t playlist, int32_t song) {
    const Library& library = app.library.playlists;
    if (playlist < 0 || static_cast<std::size_t>(playlist) >= library.size() || song < 0 ||
        static_cast<std::size_t>(song) >= library[static_cast<std::size_t>(playlist)].songs.size())
        return;
    SequencerState& s = app.stations.player.sequencer;
    // The panel's song search, when open, would otherwise play its own result instead.
    const bool searchOpen = s.playSearchResult;
    s.playSearchResult = false;
    s.givenPlaylistIndex = playlist;
    s.givenSongIndex = song;
    s.playGivenSong = true;
    changeSong(app);
    s.playGivenSong = false;
    s.playSearchResult = searchOpen;
}

} // namespace tr

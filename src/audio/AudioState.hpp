#pragma once
// The process-wide state of the audio subsystem, a member of the application object: the audio
// engine, the four playback slots, the loudness values, the soundfonts and the equaliser.
//
// Threads: the user-interface thread owns everything here. The release workers, the volume
// raise worker and the volume adjustment worker read the slot handles, `loadIntoMain` and the
// loudness values; those are atomic. The level window has its own lock.

#include "audio/EqState.hpp"
#include "engine/Engine.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tr {

struct App;

using engine::Handle;

// Hooks of the internet radio. Each is optional; an empty one finds nothing.
struct StationHooks {
    // Opens a station address as a stream (stopped, any volume); 0 on failure. Empty: the
    // engine's own URL stream. Runs on the loader worker.
    std::function<Handle(App&, engine::AudioEngine&, const std::string& url)> openUrlStream;
    // The entries of a ".pls" or ".m3u" playlist address, in order; empty when none.
    std::function<std::vector<std::string>(App&, const std::string& url)> resolvePlaylist;
    // A working address for a station of that name; empty when none is found. Runs on the
    // loader worker and changes no list.
    std::function<std::string(App&, const std::string& name)> repairStationUrl;
    // Writes a repaired address into the station lists. User-interface thread.
    std::function<void(App&, const std::string& name, const std::string& url)> adoptRepairedUrl;
    // Directory search results mode: the address and name of the result at `index`, which is
    // then put at the front of the recent stations; false when there is no such result.
    std::function<bool(App&, int index, std::string& url, std::string& name)> useDirectoryResult;
    std::function<int(App&)> directoryResultCount;
    // Reads the tags of a station stream just opened, for the display.
    std::function<void(App&, Handle stream)> readStationMetadata;
};

struct AudioLoudness {
    bool realTimeVolume = true; // not saved
    int volumeToggleMode = 2;   // 1 Low, 2 High
    std::atomic<float> targetRms{6000.0f};
    std::atomic<float> averageRms{0.0f};
    std::atomic<bool> tooLoud{false};
    std::atomic<float> adjustedVolume{0.0f};
    float currentVolume = 0.0f; // read back by the display; written by applyVolumeLevel
    bool adjustBusy = false;
    int adjustTick = 0;
    bool volumePopupRequested = false; // the display shows the volume pop-up and clears it

    // Protects `levelWindow`: the loudness step fills it on the user-interface thread, the
    // fade-out-and-free worker empties it.
    std::mutex levelMutex;
    std::deque<float> levelWindow; // at most 40 RMS samples of the playing item
    std::deque<float> bookLevelWindow;
    float bookAverageRms = 0.0f;
};

struct AudioSoundfonts {
    std::vector<std::string> list; // .sf2 paths of the soundfont folder, in directory order
    int soundfontCount = 0;        // list length at the last audio start
    int currentSoundfontIndex = 0;
    // Soundfont handles owned by the two music slots.
    Handle fontMain = 0;
    Handle fontNext = 0;
    int fontIndexMain = 0;
    int fontIndexNext = 0;
    int songsSinceSoundfontChange = 0;
    bool rotationSeeded = false;
    std::mt19937 rotationRandom; // seeded from the random device on the first rotation
    // The soundfont of new MIDI streams, drawn at every audio start but loaded only when the
    // first MIDI song asks for it (on the loader worker): until then nothing MIDI is in memory.
    std::string defaultPath;
    Handle defaultFont = 0; // 0 until loaded
    // The soundfont the rotation has drawn for the next MIDI song, loaded ahead with a synth
    // built for it while the current one plays (-1: none drawn; `upcomingFont` 0: not open).
    // `upcomingFont` stays set while a load runs with it, so nothing frees it under the load.
    int upcomingIndex = -1;
    Handle upcomingFont = 0;
    // Soundfonts opened so far, by path, most recently used last. Every soundfont handle of
    // the slots, the default and the upcoming one is one of these; a file is loaded once (a
    // large one takes half a second) and then set on streams at once. Bounded: the ones in use
    // (the default, the two slots', the upcoming one) and one more, so at most five, and the
    // engine holds a file reached through several names or copied as one bank.
    std::vector<std::pair<std::string, Handle>> opened;
    int loadsInFlight = 0; // soundfonts being loaded on a worker
    // Soundfonts that failed to load: left out of every draw for the rest of the run (until
    // the folder is read again).
    std::unordered_set<std::string> broken;
    bool failureReported = false; // the failure box has been shown this run
    std::string inUse;            // path of the soundfont the MIDI songs play with now
};

// The song change's loader worker (audio/Loader.hpp).
struct AudioLoader {
    // Stamps the newest load; a worker whose stamp is older has been superseded.
    std::atomic<std::uint64_t> latest{0};
    bool pending = false; // user-interface thread: a load runs for a song change
    // Work for the item the running load brings (a companion's seek after its next-song
    // command): run once it is swapped in, or once the change gives up. User-interface thread.
    std::vector<std::function<void(App&)>> afterLoad;
    // Files that failed to open, set aside by the selection for the rest of the run (until the
    // library is scanned again). User-interface thread.
    std::unordered_set<std::string> brokenFiles;
    // The check of the library's song files (checkSongFiles): the number of songs the last
    // one looked at, whether one runs, and when the last one started. User-interface thread.
    std::int64_t checkedSongs = -1;
    bool fileCheckRunning = false;
    std::chrono::steady_clock::time_point lastFileCheck{};
};

struct AudioState {
    // Created by startAudio; null while the audio is released. Workers hold their own
    // reference, so an engine released under a sleeping worker lives until the worker ends.
    std::shared_ptr<engine::AudioEngine> engine;
    // Counts audio starts and releases. A worker started under one generation touches no slot
    // and no shared flag once the audio was released or restarted since.
    std::atomic<unsigned> generation{0};
    // How startAudio builds the engine. Tests choose the manual output.
    engine::EngineOptions engineOptions;

    // The four playback slots. The playing item is in the pair that `loadIntoMain` does not
    // name; the next load goes to the pair it names.
    std::atomic<Handle> musicStream{0};
    std::atomic<Handle> musicStreamNext{0};
    std::atomic<Handle> trackerStream{0};
    std::atomic<Handle> trackerStreamNext{0};
    std::atomic<bool> loadIntoMain{false};
    int loadedPlaylistIndex = 0;
    int loadedSongIndex = 0;
    std::string currentSongPath;
    std::string currentTitle;

    // The release lock. Held by a release worker while it decides which pair to free and frees
    // it, by the volume adjustment worker while it computes and starts its glide, and by the
    // song change while it takes the playing pair out, loads the other pair and inverts
    // `loadIntoMain` (so a worker waking in the middle of a change never frees the item just
    // loaded). Workers never sleep while holding it.
    std::mutex releaseLock;

    // The audiobook player's tempo stream, released with the rest of the audio; 0 when none.
    // User-interface thread.
    Handle bookStream = 0;
    // Set by the audiobook player when it first opens a book: stores the playing book's place
    // and frees its stream. Called by releaseAudio while the engine still runs.
    std::function<void()> releaseBook;

    // Protects `fadingOut`. Taken by fadeOut and by a fade-in just before its glide, so a
    // fade-in that measured while its item was faded out never raises it again.
    std::mutex fadeMutex;
    std::deque<Handle> fadingOut; // the items faded out last, newest at the back
    // Stamps the newest release worker; only that one clears `releaseInProgress`.
    std::atomic<std::uint64_t> releaseToken{0};

    // Fade-ins whose measurement is still running (tests wait for them).
    std::atomic<int> raisesRunning{0};

    AudioLoudness loudness;
    AudioSoundfonts soundfonts;
    EqState eq;
    StationHooks stations;
    AudioLoader loader;

    // Sleeps of the workers and of measureRms, in milliseconds. Tests may pace them.
    std::function<void(int)> sleep;
    // Without the hook a sleep ends early when the audio is released (a release worker of the
    // old output has nothing left to wait for, and shutdown does not wait out a fade).
    std::mutex sleepMutex; // protects nothing but the wait itself
    std::condition_variable sleepWake;
};

} // namespace tr

#include "audio/Fades.hpp"

#include "app/App.hpp"
#include "audio/Loudness.hpp"
#include "audio/Slots.hpp"
#include "common/Log.hpp"

#include <thread>

namespace tr {
namespace {

// Stops and frees `handle` and clears every slot that still names it (after startPlayback both
// slots of a pair hold the same handle).
void freeSlotHandle(App& app, engine::AudioEngine& engine, Handle handle) {
    if (handle == 0)
        return;
    engine.stop(handle);
    engine.release(handle);
    AudioState& a = app.audio;
    for (std::atomic<Handle>* slot :
         {&a.musicStream, &a.musicStreamNext, &a.trackerStream, &a.trackerStreamNext}) {
        Handle expected = handle;
        slot->compare_exchange_strong(expected, 0);
    }
}

} // namespace

void fadeOut(App& app, Handle channel) {
    if (engine::AudioEngine* eng = audioEngine(app))
        eng->glideVolume(channel, 0.0f, app.settings.FADE_DURATION_MS);
}

void freeNamedPair(App& app, engine::AudioEngine& engine) {
    AudioState& a = app.audio;
    // The stopped music stream is freed too: the slot is loaded again later, and a handle left
    // behind would stay open for the rest of the run.
    if (a.loadIntoMain.load()) {
        freeSlotHandle(app, engine, a.musicStream);
        freeSlotHandle(app, engine, a.trackerStream);
    } else {
        freeSlotHandle(app, engine, a.musicStreamNext);
        freeSlotHandle(app, engine, a.trackerStreamNext);
    }
}

void startReleaseWorker(App& app) {
    AudioState& a = app.audio;
    std::shared_ptr<engine::AudioEngine> eng = a.engine;
    if (!eng)
        return;
    // Set here rather than on the worker thread, so a change that comes before that thread
    // runs already sees the release waiting, and a quick change's clearing is never undone.
    app.stations.player.sequencer.releaseInProgress = 1;
    const int fadeMs = app.settings.FADE_DURATION_MS;
    const float volumeLevel = app.settings.volumeLevel;
    const unsigned generation = a.generation.load();
    if (a.loudness.realTimeVolume)
        app.workers.start([&app, eng, fadeMs, volumeLevel, generation] {
            FadeOutAndFreeStreamAuto(app, eng, fadeMs, volumeLevel, generation);
        });
    else
        app.workers.start(
            [&app, eng, fadeMs, generation] { releaseAfterFade(app, eng, fadeMs, generation); });
}

void FadeOutAndFreeStreamAuto(App& app, std::shared_ptr<engine::AudioEngine> engine, int fadeMs,
                              float volumeLevel, unsigned generation) {
    AudioState& a = app.audio;
    auto& releaseInProgress = app.stations.player.sequencer.releaseInProgress;
    {
        std::lock_guard lock(a.loudness.levelMutex);
        a.loudness.levelWindow.clear();
    }
    // releaseInProgress was set to 1 by startReleaseWorker.
    logOut("Starting FadeOutAndFreeStreamAuto, full duration: " + std::to_string(fadeMs) + " ms");
    std::thread adjust([&app, engine, fadeMs, volumeLevel, generation] {
        volumeAdjustWorker(app, engine, fadeMs, volumeLevel, generation);
    });
    logOut("Main thread waiting for full fade duration: " + std::to_string(fadeMs) + " ms");
    audioSleep(app, fadeMs);
    {
        std::lock_guard lock(a.releaseLock);
        if (a.generation.load() == generation) {
            logOut(std::string("Freeing streams. Next stream active: ") +
                   (a.loadIntoMain.load() ? "1" : "0"));
            freeNamedPair(app, *engine);
            logOut("Streams freed. No next song status: " +
                   std::to_string(releaseInProgress.load()));
        }
    }
    adjust.join();
    if (a.generation.load() == generation)
        releaseInProgress = 0;
    logOut("Fade out and free stream process completed.");
}

void releaseAfterFade(App& app, std::shared_ptr<engine::AudioEngine> engine, int fadeMs,
                      unsigned generation) {
    AudioState& a = app.audio;
    auto& releaseInProgress = app.stations.player.sequencer.releaseInProgress;
    audioSleep(app, fadeMs);
    {
        std::lock_guard lock(a.releaseLock);
        if (a.generation.load() == generation)
            freeNamedPair(app, *engine);
    }
    if (a.generation.load() == generation)
        releaseInProgress = 0;
}

} // namespace tr

#include "audio/Fades.hpp"

#include "app/App.hpp"
#include "audio/Loudness.hpp"
#include "audio/Slots.hpp"
#include "common/Log.hpp"
#include "common/Memory.hpp"

#include <algorithm>
#include <thread>

namespace tr {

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

void fadeOut(App& app, Handle channel) {
    AudioState& a = app.audio;
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng)
        return;
    std::lock_guard lock(a.fadeMutex);
    a.fadingOut.push_back(channel);
    while (a.fadingOut.size() > 8)
        a.fadingOut.pop_front();
    eng->glideVolume(channel, 0.0f, app.settings.FADE_DURATION_MS);
}

bool glideUnlessFadingOut(App& app, engine::AudioEngine& engine, Handle channel, float target,
                          int milliseconds) {
    AudioState& a = app.audio;
    std::lock_guard lock(a.fadeMutex);
    if (std::find(a.fadingOut.begin(), a.fadingOut.end(), channel) != a.fadingOut.end())
        return false;
    return engine.glideVolume(channel, target, milliseconds);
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
    // The worker frees the pair playing now (the one loadIntoMain does not name), whatever
    // the slots hold by the time it wakes.
    ReleaseJob job;
    job.fadeMs = app.settings.FADE_DURATION_MS;
    job.generation = a.generation.load();
    job.token = a.releaseToken.fetch_add(1) + 1;
    const bool main = !a.loadIntoMain.load();
    job.music = main ? a.musicStream.load() : a.musicStreamNext.load();
    job.tracker = main ? a.trackerStream.load() : a.trackerStreamNext.load();
    const float volumeLevel = app.settings.volumeLevel;
    if (a.loudness.realTimeVolume)
        app.workers.start([&app, eng, job, volumeLevel] {
            FadeOutAndFreeStreamAuto(app, eng, job, volumeLevel);
        });
    else
        app.workers.start([&app, eng, job] { releaseAfterFade(app, eng, job); });
}

namespace {

// Frees what the job owns and, when it is the newest release, ends the release.
void finishRelease(App& app, engine::AudioEngine& engine, const ReleaseJob& job) {
    freeSlotHandle(app, engine, job.music);
    freeSlotHandle(app, engine, job.tracker);
}

void endRelease(App& app, const ReleaseJob& job) {
    AudioState& a = app.audio;
    if (a.generation.load() == job.generation && a.releaseToken.load() == job.token)
        app.stations.player.sequencer.releaseInProgress = 0;
}

} // namespace

void FadeOutAndFreeStreamAuto(App& app, std::shared_ptr<engine::AudioEngine> engine,
                              const ReleaseJob& job, float volumeLevel) {
    const int fadeMs = job.fadeMs;
    const unsigned generation = job.generation;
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
            finishRelease(app, *engine, job);
            logOut("Streams freed. No next song status: " +
                   std::to_string(releaseInProgress.load()));
        }
    }
    adjust.join();
    endRelease(app, job);
    logOut("Fade out and free stream process completed.");
    // What the song that faded out held; after the line, which follows the end of the release
    // at once, so that a reader who saw the release end finds the line too.
    returnFreedMemory();
}

void releaseAfterFade(App& app, std::shared_ptr<engine::AudioEngine> engine,
                      const ReleaseJob& job) {
    AudioState& a = app.audio;
    audioSleep(app, job.fadeMs);
    {
        std::lock_guard lock(a.releaseLock);
        if (a.generation.load() == job.generation)
            finishRelease(app, *engine, job);
    }
    endRelease(app, job);
}

} // namespace tr

#pragma once
// Fades and the release of the faded-out slot pair. A song change glides the playing item to
// silence and starts one release worker, which frees the old pair once the fade is over.

#include "audio/AudioState.hpp"

#include <memory>

namespace tr {

struct App;

// Glides `channel` to silence over FADE_DURATION_MS; returns at once.
void fadeOut(App& app, Handle channel);

// Glides `channel` unless it has been faded out meanwhile: a fade-out wins over a fade-in
// that was still measuring. Any thread.
bool glideUnlessFadingOut(App& app, engine::AudioEngine& engine, Handle channel, float target,
                          int milliseconds);

// What one release worker frees: the pair that was playing when its song change came.
struct ReleaseJob {
    Handle music = 0;
    Handle tracker = 0;
    int fadeMs = 0;
    unsigned generation = 0; // the audio generation it was started in
    std::uint64_t token = 0; // its stamp (AudioState::releaseToken)
};

// Starts the release worker of a song change: FadeOutAndFreeStreamAuto with real-time volume
// on, releaseAfterFade with it off. Sets `releaseInProgress` before it returns.
void startReleaseWorker(App& app);

// The two release workers (run on a worker thread by startReleaseWorker).
void FadeOutAndFreeStreamAuto(App& app, std::shared_ptr<engine::AudioEngine> engine,
                              const ReleaseJob& job, float volumeLevel);
void releaseAfterFade(App& app, std::shared_ptr<engine::AudioEngine> engine, const ReleaseJob& job);

// Stops and frees the pair named by `loadIntoMain`. Caller must hold the release lock.
void freeNamedPair(App& app, engine::AudioEngine& engine);
// Stops and frees `handle` and clears every slot that still holds it.
void freeSlotHandle(App& app, engine::AudioEngine& engine, Handle handle);

} // namespace tr

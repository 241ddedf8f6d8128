#pragma once
// Fades and the release of the faded-out slot pair. A song change glides the playing item to
// silence and starts one release worker, which frees the old pair once the fade is over.

#include "audio/AudioState.hpp"

#include <memory>

namespace tr {

struct App;

// Glides `channel` to silence over FADE_DURATION_MS; returns at once.
void fadeOut(App& app, Handle channel);

// Starts the release worker of a song change: FadeOutAndFreeStreamAuto with real-time volume
// on, releaseAfterFade with it off. Sets `releaseInProgress` before it returns.
void startReleaseWorker(App& app);

// The two release workers (run on a worker thread by startReleaseWorker).
void FadeOutAndFreeStreamAuto(App& app, std::shared_ptr<engine::AudioEngine> engine, int fadeMs,
                              float volumeLevel, unsigned generation);
void releaseAfterFade(App& app, std::shared_ptr<engine::AudioEngine> engine, int fadeMs,
                      unsigned generation);

// Stops and frees the pair named by `loadIntoMain`. Caller must hold the release lock.
void freeNamedPair(App& app, engine::AudioEngine& engine);

} // namespace tr

#pragma once
// Volume and loudness levelling. With real-time volume on, a volume level is a loudness
// target: the playing item's RMS level is measured and its gain set so that level times gain
// meets the target.

#include "audio/AudioState.hpp"

#include <functional>
#include <memory>

namespace tr {

struct App;

// A volume level v in 0 to 1 is the loudness target v x 35000.
inline constexpr float kRmsPerVolume = 35000.0f;

// 1.0 for m = 0 (and for no measurement, NaN); otherwise target / m clamped to 0 to 1.
float normalisedGain(float targetRms, float measured);

// The RMS of one level reading, sqrt((L^2 + R^2) / 2); NaN (logged) when the reading fails.
// Any thread.
float instantRms(engine::AudioEngine& engine, Handle channel);
// Up to 30 readings 50 ms apart, stopping at the tenth above 0; the mean of those above 0.
// False when there is none. Blocks up to 1.5 s. Any thread. `reading`, when given, hears the
// mean so far and the count after each reading above 0.
bool measureRms(App& app, engine::AudioEngine& engine, Handle channel, float& average,
                const std::function<void(float mean, int count)>& reading = {});

// What a fade-in reads of the settings, taken on the user-interface thread.
struct RaiseSettings {
    bool realTimeVolume = true;
    int fadeMs = 8000;
    float volumeLevel = 0.5f;
    float toggleLevel = 0.8f; // lowVolume or highVolume by the toggle mode
    // The item rises while it is measured instead of staying silent until the measurement
    // ends: after each reading it glides toward half the gain of the mean so far, timed to
    // arrive when the fade-in would end after a measurement of ten readings. The end of the
    // measurement then glides to half the gain of the full mean over half the fade, as
    // always, so the level reached and when it is reached stay the same. For the first item
    // of a start, where nothing else plays and the measurement would be heard as silence.
    bool soundWhileMeasuring = false;
};
RaiseSettings raiseSettingsOf(const App& app);

// The fade-in of a new item. Any thread (a worker when real-time volume is on).
void raiseVolume(App& app, engine::AudioEngine& engine, Handle channel, const RaiseSettings& s);

// The fade-in of a new item from the user-interface thread: on a worker with real-time volume
// on (its measurement takes up to 1.5 s), else at once. `soundWhileMeasuring`: see
// RaiseSettings.
void startRaise(App& app, Handle channel, bool soundWhileMeasuring = false);

// Waits half the fade, then (under the release lock) glides the playing item to the gain of
// the averaged level. `generation` is the audio generation it was started in.
void volumeAdjustWorker(App& app, std::shared_ptr<engine::AudioEngine> engine, int fadeMs,
                        float volumeLevel, unsigned generation);

// One 250 ms tick of the loudness step (timer 1). User-interface thread.
void loudnessStep(App& app);
// While the new item rises: too loud when its volume times its level passes the target.
void tooLoudCheck(App& app);
// After the caller changed `volumeLevel` (volume step up or down).
void applyVolumeLevel(App& app);
// The High/Low toggle.
void toggleVolume(App& app);
// Glides the playing item to `volumeLevel`.
void slideToVolumeLevel(App& app, int milliseconds);

// The level window is full and every reading in it is exactly 0 (or failed): the item has
// been silent for the whole window. Any thread.
bool levelWindowSilent(AudioLoudness& loudness);

// Recomputes `averageRms` from the level window. Any thread.
void updateAverageRms(AudioLoudness& loudness);

} // namespace tr

#include "audio/Loudness.hpp"

#include "app/App.hpp"
#include "audio/Fades.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Slots.hpp"
#include "common/Log.hpp"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace tr {
namespace {

constexpr std::size_t kLevelWindowSize = 40;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// How a stream insertion writes a number: six significant digits.
std::string num(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

// The loudness target of a volume level; -1 (with the range message) outside 0 to 1.
float targetForLevel(float level) {
    if (!(level >= 0.0f && level <= 1.0f)) {
        logErr("Volume level must be between 0.0 and 1.0");
        return -1.0f;
    }
    return level * kRmsPerVolume;
}

float averageOf(const std::deque<float>& window) {
    double sum = 0.0;
    int n = 0;
    for (float v : window)
        if (!std::isnan(v)) {
            sum += v;
            ++n;
        }
    return n == 0 ? kNaN : float(sum / n);
}

} // namespace

float normalisedGain(float targetRms, float measured) {
    if (measured == 0.0f || std::isnan(measured))
        return 1.0f;
    float g = targetRms / measured;
    if (std::isnan(g))
        return 1.0f;
    return std::max(0.0f, std::min(1.0f, g));
}

float instantRms(engine::AudioEngine& engine, Handle channel) {
    std::optional<engine::StereoLevel> level = engine.level(channel);
    if (!level) {
        logErr("Error retrieving channel level. Channel might be stalled or not playing.");
        return kNaN;
    }
    const float l = float(level->left);
    const float r = float(level->right);
    return std::sqrt((l * l + r * r) / 2.0f);
}

bool measureRms(App& app, engine::AudioEngine& engine, Handle channel, float& average,
                const std::function<void(float mean, int count)>& reading) {
    double sum = 0.0;
    int count = 0;
    const unsigned generation = app.audio.generation.load();
    for (int i = 0; i < 30 && count < 10 && app.audio.generation.load() == generation; ++i) {
        float v = instantRms(engine, channel);
        if (v > 0.0f) {
            sum += v;
            ++count;
            if (reading)
                reading(float(sum / count), count);
            if (count == 10)
                break;
        }
        audioSleep(app, 50);
    }
    if (count == 0)
        return false;
    average = float(sum / count);
    return true;
}

bool levelWindowSilent(AudioLoudness& loudness) {
    std::lock_guard lock(loudness.levelMutex);
    if (loudness.levelWindow.size() < kLevelWindowSize)
        return false;
    for (float v : loudness.levelWindow)
        if (v > 0.0f)
            return false;
    return true;
}

void updateAverageRms(AudioLoudness& loudness) {
    std::lock_guard lock(loudness.levelMutex);
    loudness.averageRms = averageOf(loudness.levelWindow);
}

RaiseSettings raiseSettingsOf(const App& app) {
    RaiseSettings s;
    s.realTimeVolume = app.audio.loudness.realTimeVolume;
    s.fadeMs = app.settings.FADE_DURATION_MS;
    s.volumeLevel = app.settings.volumeLevel;
    s.toggleLevel =
        app.audio.loudness.volumeToggleMode == 1 ? app.settings.lowVolume : app.settings.highVolume;
    return s;
}

void raiseVolume(App& app, engine::AudioEngine& engine, Handle channel, const RaiseSettings& s) {
    AudioLoudness& l = app.audio.loudness;
    if (!s.realTimeVolume) {
        engine.glideVolume(channel, s.volumeLevel, s.fadeMs);
        return;
    }
    l.targetRms = targetForLevel(s.toggleLevel);
    float measured = 0.0f;
    std::function<void(float, int)> rise;
    if (s.soundWhileMeasuring)
        rise = [&](float mean, int count) {
            if (count == 10)
                return; // the glide below follows at once
            const int untilEnd = (10 - count) * 50 + s.fadeMs / 2;
            glideUnlessFadingOut(app, engine, channel, 0.5f * normalisedGain(l.targetRms, mean),
                                 untilEnd);
        };
    if (measureRms(app, engine, channel, measured, rise)) {
        glideUnlessFadingOut(app, engine, channel, 0.5f * normalisedGain(l.targetRms, measured),
                             s.fadeMs / 2);
    } else {
        logErr("Valid RMS level not obtained in time.");
        l.tooLoud = true;
        glideUnlessFadingOut(app, engine, channel, 0.1f, s.fadeMs / 2);
    }
}

void startRaise(App& app, Handle channel, bool soundWhileMeasuring) {
    AudioState& a = app.audio;
    if (!a.engine)
        return;
    RaiseSettings raise = raiseSettingsOf(app);
    raise.soundWhileMeasuring = soundWhileMeasuring;
    if (raise.realTimeVolume) {
        std::shared_ptr<engine::AudioEngine> shared = a.engine;
        a.raisesRunning.fetch_add(1);
        app.workers.start([&app, shared, channel, raise] {
            raiseVolume(app, *shared, channel, raise);
            app.audio.raisesRunning.fetch_sub(1);
        });
    } else {
        raiseVolume(app, *a.engine, channel, raise);
    }
}

void volumeAdjustWorker(App& app, std::shared_ptr<engine::AudioEngine> engine, int fadeMs,
                        float volumeLevel, unsigned generation) {
    AudioState& a = app.audio;
    AudioLoudness& l = a.loudness;
    logOut("Volume adjustment thread started, waiting for " + std::to_string(fadeMs / 2) + " ms");
    audioSleep(app, fadeMs / 2);
    std::lock_guard lock(a.releaseLock);
    if (a.generation.load() != generation)
        return;
    logOut("Adjusting volume. Current average music vol: " + num(l.averageRms) +
           ", User target RMS: " + num(l.targetRms) +
           ", Current volume level: " + num(volumeLevel));
    l.adjustedVolume = normalisedGain(l.targetRms, l.averageRms);
    logOut("Volume adjusted. New target volume: " + num(l.adjustedVolume));
    engine->glideVolume(app.stations.player.sequencer.currentStream, l.adjustedVolume, fadeMs / 2);
}

void tooLoudCheck(App& app) {
    AudioLoudness& l = app.audio.loudness;
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng || !(app.settings.volumeLevel > l.currentVolume))
        return;
    l.tooLoud = l.currentVolume * instantRms(*eng, app.stations.player.sequencer.currentStream) >
                l.targetRms;
}

void loudnessStep(App& app) {
    AudioLoudness& l = app.audio.loudness;
    engine::AudioEngine* eng = audioEngine(app);
    if (!l.realTimeVolume || !eng)
        return;
    const Handle current = app.stations.player.sequencer.currentStream;
    const bool releasing = app.stations.player.sequencer.releaseInProgress.load() != 0;

    // A paused item has no level; sampling it would fill the window with failed readings and
    // make the silence guard skip a song the user only paused.
    if (eng->channelState(current) != engine::ChannelState::Paused) {
        float sample = instantRms(*eng, current);
        std::lock_guard lock(l.levelMutex);
        l.levelWindow.push_back(sample);
        while (l.levelWindow.size() > kLevelWindowSize)
            l.levelWindow.pop_front();
        l.averageRms = averageOf(l.levelWindow);
    }
    float volume = eng->volume(current);
    if (volume >= 0.0f)
        l.currentVolume = volume;
    const Handle book = app.audio.bookStream;
    if (book != 0 && eng->channelState(book) == engine::ChannelState::Playing) {
        l.bookLevelWindow.push_back(instantRms(*eng, book));
        while (l.bookLevelWindow.size() > kLevelWindowSize)
            l.bookLevelWindow.pop_front();
        l.bookAverageRms = averageOf(l.bookLevelWindow);
    }

    if (releasing)
        tooLoudCheck(app);
    else
        l.tooLoud = false;

    if (l.adjustTick == 4 || l.tooLoud) {
        if (l.adjustBusy) {
            l.adjustTick = 0;
        } else {
            updateAverageRms(l);
            if (l.realTimeVolume) {
                const bool tooLoud = l.tooLoud;
                float m =
                    (!tooLoud && !releasing) ? l.averageRms.load() : instantRms(*eng, current);
                app.settings.volumeLevel = normalisedGain(l.targetRms, m);
                eng->glideVolume(current, app.settings.volumeLevel, tooLoud ? 3000 : 1000);
                l.tooLoud = false;
            }
            l.adjustBusy = true;
            l.adjustTick = 0;
        }
    } else {
        l.adjustTick += 1;
    }
    if (l.adjustBusy && l.adjustTick >= 4)
        l.adjustBusy = false;
    if (l.adjustTick >= 5)
        l.adjustTick = 0;
    if (releasing)
        updateAverageRms(l);
}

void applyVolumeLevel(App& app) {
    AudioLoudness& l = app.audio.loudness;
    MusicSettings& s = app.settings;
    l.volumePopupRequested = true;
    l.currentVolume = s.volumeLevel;
    if (l.volumeToggleMode == 2)
        s.highVolume = s.volumeLevel;
    else if (l.volumeToggleMode == 1)
        s.lowVolume = s.volumeLevel;
    if (l.realTimeVolume) {
        l.targetRms = targetForLevel(s.volumeLevel);
        s.volumeLevel = normalisedGain(l.targetRms, l.averageRms);
    }
    if (engine::AudioEngine* eng = audioEngine(app))
        eng->setVolume(playingHandle(app), s.volumeLevel);
}

void toggleVolume(App& app) {
    AudioLoudness& l = app.audio.loudness;
    MusicSettings& s = app.settings;
    if (l.volumeToggleMode == 1) {
        l.volumeToggleMode = 2;
        s.volumeLevel = s.highVolume;
    } else {
        l.volumeToggleMode = 1;
        s.volumeLevel = s.lowVolume;
    }
    if (l.realTimeVolume) {
        l.targetRms = targetForLevel(s.volumeLevel);
        s.volumeLevel = normalisedGain(l.targetRms, l.averageRms);
    } else {
        s.volumeLevel = std::max(0.0f, std::min(1.0f, s.volumeLevel));
    }
    if (engine::AudioEngine* eng = audioEngine(app))
        eng->glideVolume(playingHandle(app), s.volumeLevel, 2000);
    l.volumePopupRequested = true;
}

void slideToVolumeLevel(App& app, int milliseconds) {
    if (engine::AudioEngine* eng = audioEngine(app))
        eng->glideVolume(playingHandle(app), app.settings.volumeLevel, milliseconds);
}

} // namespace tr

namespace tr {

void applyStartupVolume(App& app) {
    app.audio.loudness.currentVolume = app.settings.volumeLevel;
}

} // namespace tr

#include "audio/Equaliser.hpp"

#include "app/App.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/Slots.hpp"
#include "common/JsonFile.hpp"
#include "common/Paths.hpp"

#include <algorithm>
#include <charconv>
#include <string>

namespace tr {
namespace {

constexpr float kShelfBassHz = 200.0f;
constexpr float kShelfTrebleHz = 4000.0f;
constexpr float kBandwidthOctaves = 0.5f;
constexpr float kShelfSlope = 1.0f;
// The window's sliders reach from -15 to +15 dB; a stored gain is kept within them.
constexpr float kMaxGainDb = 15.0f;

float* gainSlot(EqSetting& s, int index) {
    if (index == 0)
        return &s.bassGain;
    if (index == 1)
        return &s.trebleGain;
    if (index >= 2 && index < kEqGainCount)
        return &s.eqBandGains[size_t(index - 2)];
    return nullptr;
}

// Brings gain `index` of the attached channel in line with the setting: its filter is updated
// in place, or added when the gain leaves 0 dB. A filter brought back to 0 dB stays (it fades
// its own effect out, then costs nothing); a channel released since fails silently.
void pushGain(engine::AudioEngine& eng, EqSetting& s, int index) {
    engine::Handle& filter = s.effects[size_t(index)];
    const engine::FilterParams params = eqFilterParams(index, eqGain(s, index));
    if (filter && eng.setFilter(filter, params))
        return;
    filter = s.channel && params.gainDb != 0.0f ? eng.addFilter(s.channel, params, 0) : 0;
}

// The engine, when the setting's handles belong to the running one.
engine::AudioEngine* attachedEngine(App& app, const EqSetting& s) {
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng || s.channel == 0 || s.generation != app.audio.generation.load())
        return nullptr;
    return eng;
}

float readGain(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0.0f;
    return float(std::clamp(it->get<double>(), double(-kMaxGainDb), double(kMaxGainDb)));
}

// The number a float gain is stored as: its shortest decimal form, so 0.3 is written "0.3".
double storedGain(float gain) {
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, gain).ptr;
    double value = 0.0;
    std::from_chars(text, end, value); // both ignore the locale
    return value;
}

void resetGains(EqSetting& s) {
    s.bassGain = s.trebleGain = 0.0f;
    s.eqBandGains.fill(0.0f);
    s.currentPreset = 0;
}

void loadEqSetting(App& app, EqTarget target) {
    EqSetting& s = eqSetting(app, target);
    resetGains(s);
    const std::string path = eqFilePath(app, target);
    JsonRead read = readJsonFile(path);
    if (read.status == ReadStatus::CannotOpen)
        return;
    if (!read.ok() || !read.value.is_object()) {
        reportUnreadableFile("Equaliser file", path, !read.ok() ? read.error : "not a JSON object");
        return;
    }
    const Json& j = read.value;
    s.bassGain = readGain(j, "bassGain");
    s.trebleGain = readGain(j, "trebleGain");
    // Bands missing, or not an object, read as 0 like any other absent value.
    if (auto bands = j.find("eqBandGains"); bands != j.end() && bands->is_object())
        for (int i = 0; i < kEqBandCount; ++i)
            s.eqBandGains[size_t(i)] = readGain(*bands, std::to_string(i).c_str());
    auto preset = j.find("currentPreset");
    if (preset != j.end() && preset->is_number()) {
        const double value = preset->get<double>();
        // Anything but a preset number means the stored gains are the user's own.
        s.currentPreset = value >= -1 && value < kEqPresetCount ? int32_t(value) : -1;
    }
}

Json eqJson(const EqSetting& s) {
    Json bands = Json::object();
    for (int i = 0; i < kEqBandCount; ++i)
        bands[std::to_string(i)] = storedGain(s.eqBandGains[size_t(i)]);
    return Json{{"bassGain", storedGain(s.bassGain)},
                {"trebleGain", storedGain(s.trebleGain)},
                {"eqBandGains", std::move(bands)},
                {"currentPreset", s.currentPreset}};
}

} // namespace

const std::array<EqPreset, kEqPresetCount>& eqPresets() {
    static const std::array<EqPreset, kEqPresetCount> table = {{
        {"Flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Rock", {5, 5, 4, 2, -2, -4, -2, 0, 2, 4, 0, 0}},
        {"Pop", {2, 3, 4, 3, -1, -2, 1, 2, 3, 2, 0, 0}},
        {"Jazz", {4, 3, 1, 2, -2, -2, 0, 2, 3, 4, 0, 0}},
        {"Classical", {4, 3, 2, -1, -2, -2, 0, 2, 3, 3, 0, 0}},
        {"Electronic", {4, 5, 3, 0, -2, 2, 3, 4, 5, 5, 0, 0}},
        {"Hip Hop", {6, 5, 2, 3, -1, -2, 1, 2, 3, 4, 0, 0}},
        {"Acoustic", {4, 3, 0, -2, -2, 0, 2, 3, 4, 3, 0, 0}},
        {"Bass Boost", {6, 5, 4, 3, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"Treble Boost", {0, 0, 0, 0, 0, 2, 3, 4, 5, 6, 0, 0}},
        {"Vocal Boost", {-2, -1, 0, 2, 4, 3, 2, 1, 0, -1, 0, 0}},
        {"Podcast", {-2, -1, 0, 1, 3, 4, 3, 1, 0, -1, 0, 0}},
        {"Audiobook Clarity", {-2, 0, 1, 2, 3, 4, 3, 2, 1, 0, 0, 0}},
        {"Audiobook Warmth", {2, 3, 2, 1, 0, -1, -2, -1, 0, 1, 0, 0}},
        {"Audiobook Bass Reduction", {-3, -2, -1, 0, 1, 2, 2, 1, 0, 0, 0, 0}},
        {"Audiobook Presence", {-1, 0, 1, 2, 3, 3, 2, 1, 0, -1, 0, 0}},
        {"Audiobook Balanced", {0, 1, 1.5f, 2, 2, 1.5f, 1, 0.5f, 0, -0.5f, 0, 0}},
        {"Graphic Audio", {3, 2, 1, 2, 3, 2, 1, 2, 3, 2, 0, 0}},
    }};
    return table;
}

const std::array<float, kEqBandCount>& eqBandCentres() {
    static const std::array<float, kEqBandCount> centres = {
        31.25f, 62.5f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};
    return centres;
}

float eqGain(const EqSetting& setting, int index) {
    if (index == 0)
        return setting.bassGain;
    if (index == 1)
        return setting.trebleGain;
    if (index >= 2 && index < kEqGainCount)
        return setting.eqBandGains[size_t(index - 2)];
    return 0.0f;
}

engine::FilterParams eqFilterParams(int index, float gainDb) {
    engine::FilterParams p;
    p.gainDb = gainDb;
    p.bandwidthOctaves = kBandwidthOctaves;
    p.slope = kShelfSlope;
    if (index == 0) {
        p.kind = engine::FilterKind::LowShelf;
        p.centerHz = kShelfBassHz;
    } else if (index == 1) {
        p.kind = engine::FilterKind::HighShelf;
        p.centerHz = kShelfTrebleHz;
    } else {
        p.kind = engine::FilterKind::Peaking;
        p.centerHz = eqBandCentres()[size_t(std::clamp(index - 2, 0, kEqBandCount - 1))];
    }
    return p;
}

EqSetting& eqSetting(App& app, EqTarget target) {
    return target == EqTarget::Audiobook ? app.audio.eq.audiobook : app.audio.eq.music;
}

EqTarget eqCurrentTarget(const App& app) {
    return app.audio.eq.eqAudiobookMode ? EqTarget::Audiobook : EqTarget::Music;
}

std::string eqFilePath(const App& app, EqTarget target) {
    return joinPath(app.paths.dataFolder,
                    target == EqTarget::Audiobook ? "AudiobookEQ.json" : "MusicEQ.json");
}

void loadEqSettings(App& app) {
    loadEqSetting(app, EqTarget::Music);
    loadEqSetting(app, EqTarget::Audiobook);
}

void saveEqSettings(App& app) {
    for (EqTarget target : {EqTarget::Music, EqTarget::Audiobook})
        saveJsonFile(eqFilePath(app, target), eqJson(eqSetting(app, target)));
}

engine::Handle eqTargetChannel(App& app, EqTarget target) {
    if (target == EqTarget::Music)
        return playingHandle(app);
    const EqSetting& s = app.audio.eq.audiobook;
    return attachedEngine(app, s) ? s.channel : 0;
}

void attachEq(App& app, EqTarget target, engine::Handle channel) {
    EqSetting& s = eqSetting(app, target);
    const unsigned generation = app.audio.generation.load();
    if (s.channel != channel || s.generation != generation) {
        // The filters on the channel left behind stay there: a song fading out keeps its tone
        // until it is released, and its filters go with it.
        s.effects.fill(0);
        s.channel = channel;
        s.generation = generation;
    }
    engine::AudioEngine* eng = attachedEngine(app, s);
    if (!eng)
        return;
    for (int k = 0; k < kEqGainCount; ++k)
        pushGain(*eng, s, k);
}

void setEqGain(App& app, int index, float gainDb) {
    EqSetting& s = eqSetting(app, eqCurrentTarget(app));
    float* slot = gainSlot(s, index);
    if (!slot)
        return;
    *slot = gainDb;
    if (engine::AudioEngine* eng = attachedEngine(app, s))
        pushGain(*eng, s, index);
}

void applyEqPreset(App& app, int preset) {
    if (preset < 0 || preset >= kEqPresetCount)
        return;
    eqSetting(app, eqCurrentTarget(app)).currentPreset = preset;
    for (int k = 0; k < kEqGainCount; ++k)
        setEqGain(app, k, eqPresets()[size_t(preset)].gains[size_t(k)]);
}

} // namespace tr

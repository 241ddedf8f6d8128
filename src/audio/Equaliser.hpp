#pragma once
// The equaliser: a bass shelf, a treble shelf and ten peaking bands per setting, the presets,
// the two stored files, and the filters on the playing channels. User-interface thread only.
//
// A gain of 0 dB attaches no filter, so a flat setting costs the mixer nothing. Moving a gain
// changes the live filter in place (no click); a channel that a setting leaves (a song fading
// out) keeps its filters until it is released.

#include "audio/EqState.hpp"

#include <array>
#include <string>

namespace tr {

struct App;

struct EqPreset {
    const char* name;
    std::array<float, kEqGainCount> gains; // by gain index: bass, treble, bands 0 to 9
};

const std::array<EqPreset, kEqPresetCount>& eqPresets();

// Band centres in Hz, lowest first.
const std::array<float, kEqBandCount>& eqBandCentres();

// The gain of `index` (0 bass, 1 treble, 2 to 11 bands); 0 outside.
float eqGain(const EqSetting& setting, int index);

// The filter that carries gain `index` of a setting.
engine::FilterParams eqFilterParams(int index, float gainDb);

// The setting of `target`, and of the window's current target.
EqSetting& eqSetting(App& app, EqTarget target);
EqTarget eqCurrentTarget(const App& app);

// "MusicEQ.json" and "AudiobookEQ.json" in the data folder.
std::string eqFilePath(const App& app, EqTarget target);

// Reading both files is loadEqSettings, one of the start-up steps (audio/Lifecycle.hpp). A
// missing file leaves its setting flat with preset 0; one that cannot be read is copied aside
// and also leaves it flat. Absent keys and values that are not numbers read as 0; gains are
// kept within +-15 dB. The channels the settings are attached to are kept.

// Writes both files; a file that cannot be written is left as it was.
void saveEqSettings(App& app);

// The channel a target's setting belongs on now: the playing music item, or the audiobook
// stream the audiobook setting was last attached to; 0 when there is none.
engine::Handle eqTargetChannel(App& app, EqTarget target);

// Attaches `target`'s setting to `channel`: one filter per gain that is not 0 dB. Attaching
// again to the same channel updates its filters in place.
void attachEq(App& app, EqTarget target, engine::Handle channel);
// Stores a gain of the current target's setting and applies it to its channel at once.
void setEqGain(App& app, int index, float gainDb);
// The current target's setting takes the preset's twelve gains; `currentPreset` = `preset`.
void applyEqPreset(App& app, int preset);

} // namespace tr

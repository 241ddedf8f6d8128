#pragma once
// The two equaliser settings (music and audiobook) and the channel each is attached to.
// User-interface thread only.

#include "engine/Engine.hpp"

#include <array>
#include <cstdint>

namespace tr {

enum class EqTarget { Music, Audiobook };

// Gains are addressed by index: 0 the bass shelf, 1 the treble shelf, 2 to 11 the ten bands.
constexpr int kEqBandCount = 10;
constexpr int kEqGainCount = 2 + kEqBandCount;
constexpr int kEqPresetCount = 18;

struct EqSetting {
    float bassGain = 0.0f;   // dB
    float trebleGain = 0.0f; // dB
    std::array<float, kEqBandCount> eqBandGains{};
    int32_t currentPreset = 0; // the preset last applied, or -1 once a slider moved since

    // The channel the setting was last attached to and its filters there, by gain index; 0 for
    // a gain at 0 dB, which gets no filter. `generation` is the audio generation of the attach:
    // handles of a released engine are never used again.
    engine::Handle channel = 0;
    unsigned generation = 0;
    std::array<engine::Handle, kEqGainCount> effects{};
};

struct EqState {
    EqSetting music;
    EqSetting audiobook;
    bool eqAudiobookMode = false; // the equaliser window edits the audiobook setting
};

} // namespace tr

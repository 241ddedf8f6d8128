#pragma once
// A tempo change without a pitch change (SoundTouch) around another decoder, which it owns.
// At 0 % the source is read directly.

#include "engine/Decoder.hpp"

#include <memory>

namespace tr::engine {

class TempoControl {
public:
    virtual ~TempoControl() = default;
    // Percent, clamped to -95 … 5000. Safe from any thread; applies from the next read.
    virtual void setTempo(float percent) = 0;
    virtual float tempo() const = 0;
};

// The returned decoder also implements TempoControl.
std::unique_ptr<Decoder> makeTempoDecoder(std::unique_ptr<Decoder> source);
TempoControl* tempoControl(Decoder& decoder); // null for other decoders

} // namespace tr::engine

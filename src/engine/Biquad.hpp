#pragma once
// The equaliser's second-order filters (shelves and peaking band), on stereo float frames.

#include "engine/Engine.hpp"

#include <array>
#include <cstddef>

namespace tr::engine {

class Biquad {
public:
    // Takes new parameters; the filter's memory is kept, so a live change does not click.
    void configure(const FilterParams& params, double sampleRate);
    // Leaves the sound untouched: at 0 dB, once the memory of earlier gains has died away.
    bool passes() const { return identity_; }
    // Filters `frames` interleaved stereo frames in place through `n` filters in turn, in one
    // pass over the frames.
    static void processChain(Biquad* const* chain, std::size_t n, float* frames, std::size_t count);

private:
    static constexpr std::size_t kGlideFrames = 512; // about 12 ms
    std::array<double, 5> coeffs_{1, 0, 0, 0, 0};    // b0 b1 b2 a1 a2, normalised
    std::array<double, 5> target_{1, 0, 0, 0, 0};
    std::size_t glideLeft_ = 0; // frames until coeffs_ reach target_
    double z1_[2] = {0, 0}, z2_[2] = {0, 0};
    bool unity_ = true;    // configured at 0 dB
    bool identity_ = true; // at 0 dB and at rest: skipped
};

} // namespace tr::engine

#pragma once
// The equaliser's second-order filters (shelves and peaking band), on stereo float frames.

#include "engine/Engine.hpp"

#include <cstddef>

namespace tr::engine {

class Biquad {
public:
    // Takes new parameters; the filter's memory is kept, so a live change does not click.
    void configure(const FilterParams& params, double sampleRate);
    // Filters `frames` interleaved stereo frames in place through `n` filters in turn, in one
    // pass over the frames. A 0 dB filter passes them untouched.
    static void processChain(Biquad* const* chain, std::size_t n, float* frames, std::size_t count);

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_[2] = {0, 0}, z2_[2] = {0, 0};
    bool identity_ = true;
};

} // namespace tr::engine

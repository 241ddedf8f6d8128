#pragma once
// Where mixed samples go. The output calls `mix` whenever it needs frames.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tr::engine {

// mix(out, frames, wait): fill `frames` stereo float frames; `wait` lets it block for decoders.
using MixFunction = std::function<void(float*, std::size_t, bool)>;

class Output {
public:
    virtual ~Output() = default;
    // Stops calling `mix`; returns when no call is in progress.
    virtual void stop() = 0;
    virtual std::string name() const = 0;
    // Manual output: mixes `frames` frames into `out` on the calling thread. Others: false.
    virtual bool pull(float* out, std::size_t frames) = 0;
};

// SDL2 on the default device, or SDL's dummy driver (one diagnostic line) when there is none.
// Null when not even that starts.
std::unique_ptr<Output> openSdlOutput(MixFunction mix, int bufferFrames);
// No device and no clock: the owner pulls.
std::unique_ptr<Output> openManualOutput(MixFunction mix);

} // namespace tr::engine

#pragma once
// What every decoder gives the engine: stereo float frames at 44100 Hz, pulled in blocks.
// A decoder is used by one thread at a time (the channel serialises reads, seeks and queries),
// except cancel(), which may come from any thread. Methods may throw; the channel catches.

#include "engine/Engine.hpp"

#include <cstddef>

namespace tr::engine {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

class Decoder {
public:
    virtual ~Decoder() = default;
    // Writes up to `frames` frames to `out`; returns the count, 0 at the end of the stream.
    virtual std::size_t read(float* out, std::size_t frames) = 0;
    // Moves to `seconds`; the next read starts there. False when not seekable or failed.
    virtual bool seek(double seconds) = 0;
    // Seconds, < 0 when unknown (a live stream).
    virtual double length() const = 0;
    // Seconds of the next frame that read() returns.
    virtual double position() const = 0;
    virtual StreamKind kind() const = 0;
    // Makes a blocked read() return soon (network sources); others ignore it.
    virtual void cancel() {}
};

} // namespace tr::engine

#pragma once
// A byte source that need not be seekable: what the FFmpeg decoder reads a network stream from.
//
// For the network streams (engine/UrlStream.cpp over platform/net): implement ByteSource on top
// of the download's ring buffer and hand it to openFfmpegSource() (decoders/FfmpegDecoder.hpp);
// it returns a Decoder, which createChannelFromDecoder() (engine/EngineInternal.hpp) turns into
// a playable channel handle. The decoder owns the source, and the channel owns the decoder: the
// source is destroyed when the handle is released (after cancel() and after its last read()).
//
// Threads: read() is called from one thread at a time (while opening: the thread that calls
// openFfmpegSource(); afterwards: the channel's producer thread). cancel() may come from any
// other thread while a read() blocks.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tr::engine {

class ByteSource {
public:
    // Results of read() other than a byte count.
    static constexpr std::ptrdiff_t End = 0;    // the stream ended normally
    static constexpr std::ptrdiff_t Abort = -1; // failed or cancelled: stop decoding now

    virtual ~ByteSource() = default;

    // Copies up to `n` bytes into `buffer`, blocking until at least one byte is there. Returns
    // the byte count (> 0), End or Abort. After End or Abort, every later call returns the same.
    virtual std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) = 0;

    // The container format FFmpeg should assume, from the Content-Type: "mp3", "aac", "ogg",
    // "flac"...; "" lets FFmpeg probe the first bytes (slower start, more reads).
    virtual std::string formatHint() const = 0;

    // Makes a blocked or later read() return Abort soon. Called when the stream is released.
    virtual void cancel() = 0;
};

} // namespace tr::engine

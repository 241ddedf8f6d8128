#pragma once
// Compressed audio through FFmpeg: files (.mp3 .m4a .flac .m4b .aac .wav .ogg, found by content)
// and non-seekable byte sources (network streams).

#include "engine/ByteSource.hpp"
#include "engine/Decoder.hpp"

#include <memory>
#include <string>

namespace tr::engine {

// Null with `error` set when the file cannot be opened or nothing in it decodes.
std::unique_ptr<Decoder> openFfmpegFile(const std::string& path, EngineError& error);
// Reads the container given by source->formatHint() (probes when empty) from a byte source,
// needing only the first packet to start. Not seekable; length unknown. Null on failure.
std::unique_ptr<Decoder> openFfmpegSource(std::unique_ptr<ByteSource> source, EngineError& error);

} // namespace tr::engine

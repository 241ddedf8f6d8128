#pragma once
// Entry points for the engine's own files that build streams outside Engine.cpp (the network
// streams of engine/UrlStream.cpp). Not for the logic folders.

#include "engine/Decoder.hpp"
#include "engine/Engine.hpp"

#include <memory>

namespace tr::engine {

// Turns a decoder into a channel handle (stopped, volume 1), owned by the engine from now on.
// `attachment` lives as long as the channel (e.g. the stream's tag store); read it back with
// channelAttachment(). Returns 0 with lastError set on failure (the decoder is then freed).
Handle createChannelFromDecoder(AudioEngine& engine, std::unique_ptr<Decoder> decoder,
                                bool loop = false, std::shared_ptr<void> attachment = {});
// The attachment given at creation, or null (also for a bad handle).
std::shared_ptr<void> channelAttachment(const AudioEngine& engine, Handle channel);
// Sets lastError() of the calling thread, for entry points that fail before reaching the engine.
void setLastError(EngineError error);

} // namespace tr::engine

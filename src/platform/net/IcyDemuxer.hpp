#pragma once
// Separates the in-band metadata of an ICY stream from its audio. Every `interval` audio bytes
// the server inserts one length byte (x 16) and that many bytes of metadata text, zero-padded;
// a length of 0 means "unchanged". Feed the body in pieces of any size, down to one byte.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tr::net {

// The value of an "icy-metaint" header as an interval in bytes. Zero, negative, non-numeric or
// absurdly large values give nothing: such a stream is read as carrying no metadata.
std::optional<std::size_t> parseMetaInterval(std::string_view value);

// Metadata and header text for showing: valid UTF-8 as it is; anything else is read as the
// Windows-1252 text that older servers send (bytes it leaves undefined become U+FFFD).
std::string icyTextToUtf8(std::string_view bytes);

class IcyDemuxer {
public:
    using AudioSink = std::function<bool(const char* data, std::size_t size)>;
    using MetaSink = std::function<void(std::string text)>;

    // interval 0: no metadata, everything is audio.
    IcyDemuxer(std::size_t interval, AudioSink audio, MetaSink meta);

    // Returns false as soon as the audio sink does (the consumer is gone).
    bool feed(const char* data, std::size_t size);

private:
    enum class State { Audio, Length, Text };
    std::size_t interval_;
    AudioSink audio_;
    MetaSink meta_;
    State state_ = State::Audio;
    std::size_t left_; // audio bytes until the next length byte, or text bytes still to come
    std::string text_; // the block being collected
};

} // namespace tr::net

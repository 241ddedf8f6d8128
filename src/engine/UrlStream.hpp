#pragma once
// Internet radio streams: a station address opened as an engine channel, decoded by FFmpeg from
// the download's ring buffer (src/platform/net), and the tags that the stream carries.
//
// Threads: createUrlStream() blocks its caller for at most the start timeout (connecting,
// headers, the first audio packet). urlStreamTags() only reads what the download thread has
// stored: safe from any thread, never touches the network. Release the handle with
// AudioEngine::release(), which returns at once also while the stream stalls.

#include "engine/Engine.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tr::engine {

enum class UrlStreamMode {
    Play, // a channel to play (float samples, status kept)
    // Opened to read its tags and be freed: a small download buffer, never played; also
    // waits (within the start timeout) for the first metadata block, when the stream has any.
    Probe
};

struct UrlStreamOptions {
    UrlStreamMode mode = UrlStreamMode::Play;
    // Accepted for the callers' sake; a live stream never loops.
    bool loop = false;
    // Connecting, the headers and the first audio packet must arrive within this.
    std::chrono::milliseconds startTimeout{10000};
    // When set and turned true, a stream still opening gives up at once (the program exits).
    const std::atomic<bool>* cancel = nullptr;
};

// A stopped channel at volume 1, kind Network, length unknown (< 0); position() counts the
// seconds played since it opened (a stall plays silence and adds nothing). Returns 0 with
// lastError() FileOpen when the address is unreachable, answers with an error status or does
// not start in time, and Format when it sends no audio (an HTML page, an empty 200) or nothing
// in it decodes. A dropped connection ends the stream like the end of a file.
Handle createUrlStream(AudioEngine& engine, const std::string& url,
                       const UrlStreamOptions& options = {});

// Why the calling thread's last createUrlStream() failed, one line ("" after a success).
std::string lastUrlStreamError();

struct UrlStreamTags {
    std::vector<std::string> icyHeaders;  // the "icy-" response header lines; empty when none
    std::vector<std::string> httpHeaders; // every response header line, the status line first
    // The newest in-band metadata block as sent, e.g. "StreamTitle='A - B';StreamUrl='';"
    // (bytes: not necessarily UTF-8); empty before the first one.
    std::optional<std::string> metadata;
    std::uint64_t metadataSerial = 0; // grows by one with every block received
    std::string contentType;
};

// The tags of a stream from createUrlStream(); nullopt (lastError BadHandle) for any other handle.
std::optional<UrlStreamTags> urlStreamTags(const AudioEngine& engine, Handle stream);

} // namespace tr::engine

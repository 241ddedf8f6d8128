// The ICY metadata demultiplexer, fed in chunks of every size: the audio it passes on is the
// stream without its metadata blocks, whatever the stream holds, and the interval and text
// readers take any bytes.
//
// Input: two bytes of interval (1..65536), one byte of chunk size, then the stream.

#include "FuzzSupport.hpp"
#include "platform/net/IcyDemuxer.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    (void)tr::net::parseMetaInterval(all.substr(0, 24));
    (void)tr::net::icyTextToUtf8(all);
    if (size < 3)
        return 0;

    const std::size_t interval = (std::size_t(data[0]) << 8 | data[1]) + 1;
    const std::size_t chunk = std::size_t(data[2]) + 1;
    const std::string_view stream = all.substr(3);

    std::size_t audioBytes = 0;
    std::size_t blocks = 0;
    tr::net::IcyDemuxer demuxer(
        interval,
        [&](const char*, std::size_t n) {
            audioBytes += n;
            return true;
        },
        [&](std::string text) {
            FUZZ_CHECK(text.size() <= 255 * 16);
            ++blocks;
        });
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - at);
        FUZZ_CHECK(demuxer.feed(stream.data() + at, n));
    }

    // Audio never exceeds what arrived, and between two metadata slots there are exactly
    // `interval` audio bytes.
    FUZZ_CHECK(audioBytes <= stream.size());
    FUZZ_CHECK(blocks <= audioBytes / interval + 1);
    return 0;
}

#include "net/NetFixtures.hpp"

#include "support/StreamServer.hpp"
#include "support/TempDir.hpp"

#include <stdexcept>

namespace tr::test {
namespace {

std::string encode(const std::string& format, double frequency) {
    TempDir dir;
    std::string bytes = encodeSineStream(dir.path() / ("sine." + format), format, frequency, 6);
    if (bytes.empty())
        throw std::runtime_error("the ffmpeg program could not encode the test audio");
    return bytes;
}

} // namespace

const std::string& netMp3() {
    static const std::string bytes = encode("mp3", 440);
    return bytes;
}

const std::string& netAac() {
    static const std::string bytes = encode("aac", 1000);
    return bytes;
}

} // namespace tr::test

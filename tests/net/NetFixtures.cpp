#include "net/NetFixtures.hpp"

#include "support/StreamServer.hpp"
#include "support/TempDir.hpp"

#include <stdexcept>

namespace tr::test {

const NetAudio& netAudio() {
    static const NetAudio audio = [] {
        TempDir dir;
        NetAudio a;
        a.mp3 = encodeSineStream(dir.path() / "sine.mp3", "mp3", 440, 6);
        a.aac = encodeSineStream(dir.path() / "sine.aac", "aac", 1000, 6);
        if (a.mp3.empty() || a.aac.empty())
            throw std::runtime_error("the ffmpeg program could not encode the test audio");
        return a;
    }();
    return audio;
}

} // namespace tr::test

#pragma once
// Audio for the network tests, encoded once per test program: 6 s of a 440 Hz sine as MP3
// (128 kbit/s, ~96 KB) and a 1 kHz sine as ADTS AAC.

#include <string>

namespace tr::test {

struct NetAudio {
    std::string mp3;
    std::string aac;
};

const NetAudio& netAudio();

} // namespace tr::test

#pragma once
// Audio for the network tests, each encoded once per test program when first asked for: 6 s of
// a 440 Hz sine as MP3 (128 kbit/s, ~96 KB) and of a 1 kHz sine as ADTS AAC.

#include <string>

namespace tr::test {

const std::string& netMp3();
const std::string& netAac();

} // namespace tr::test

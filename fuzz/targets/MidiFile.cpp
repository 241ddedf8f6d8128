// The MIDI file reader: any bytes are read or refused without a fault, and a song it reads has a
// finite, non-negative length
// that holds every event, in time order.

#include "engine/MidiFile.hpp"
#include "FuzzSupport.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    const std::vector<std::uint8_t> bytes(data, data + size);
    (void)tr::engine::looksLikeMidi(bytes);
    const auto song = tr::engine::parseMidiFile(bytes);
    if (!song)
        return 0;
    FUZZ_CHECK(song->lengthFrames >= 0);
    FUZZ_CHECK(std::isfinite(song->lengthSeconds()));
    std::int64_t previous = 0;
    for (const auto& event : song->events) {
        FUZZ_CHECK(event.frame >= previous && event.frame <= song->lengthFrames);
        previous = event.frame;
        if (event.status == 0xF0)
            FUZZ_CHECK(std::size_t(event.sysexOffset) + event.sysexLength <= song->sysex.size());
    }
    return 0;
}

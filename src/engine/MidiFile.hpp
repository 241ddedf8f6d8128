#pragma once
// A Standard MIDI File (formats 0, 1 and 2; also inside a RIFF "RMID" wrapper) read into one
// time-ordered list of events with their times in output frames, from the file's own tempo map.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tr::engine {

struct MidiEvent {
    std::int64_t frame = 0;  // at 44100 Hz from the start of the song
    std::uint8_t status = 0; // channel message status byte, or 0xF0 for a system exclusive
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t sysexOffset = 0; // into MidiSong::sysex, without the leading 0xF0
    std::uint32_t sysexLength = 0;
};

struct MidiSong {
    std::vector<MidiEvent> events; // sorted by frame; ties keep file order
    std::vector<std::uint8_t> sysex;
    std::int64_t lengthFrames = 0; // time of the last event, end-of-track included
    double lengthSeconds() const;
};

// Null when the bytes are not a well-formed MIDI file with at least one note. A track that
// runs past its chunk or ends early is read up to the damage.
std::optional<MidiSong> parseMidiFile(const std::vector<std::uint8_t>& bytes);
// True when the bytes start like a MIDI file ("MThd", or "RIFF" … "RMID").
bool looksLikeMidi(const std::vector<std::uint8_t>& bytes);

} // namespace tr::engine

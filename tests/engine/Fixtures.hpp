#pragma once
// Media fixtures for the engine tests, made on the spot, and measurements of rendered samples.

#include "engine/Engine.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tr::test {

// Encodes `seconds` of a stereo signal with the ffmpeg command-line tool into `path` (the
// container follows the extension). `expr` is an aevalsrc expression in t, e.g.
// "0.5*sin(2*PI*440*t)". Returns false when ffmpeg failed.
bool encodeSignal(const std::filesystem::path& path, const std::string& expr, double seconds,
                  const std::string& extraArgs = "");

// A Standard MIDI File (format 1, 480 ticks a quarter). Each note: start and length in ticks.
struct MidiNote {
    int startTick, lengthTicks, key, velocity = 100, channel = 0;
};
struct MidiTempo {
    int tick;
    int microsPerQuarter;
};
std::vector<std::uint8_t> makeMidiFile(const std::vector<MidiNote>& notes,
                                       const std::vector<MidiTempo>& tempos = {}, int program = 0);

// A 4-channel ProTracker module: one looped square-wave sample playing a note on every row
// for `rows` rows (speed 6, 125 BPM: 0.12 s a row), the first `silentRows` of them empty.
std::vector<std::uint8_t> makeProTrackerModule(int rows = 64, int silentRows = 0);

// A one-preset soundfont (bank 0, `program`) whose instrument is a looped square wave.
std::vector<std::uint8_t> makeSquareSoundfont(int program = 0);

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// --- Measurements on interleaved stereo float at 44100 Hz. ---
// Frequency of a steady tone on the left side, from its zero crossings.
double toneFrequency(const std::vector<float>& stereo);
// Largest absolute sample, both sides.
float peak(const std::vector<float>& stereo);
// Power in dB of the left side at `hz` (Goertzel), over the whole buffer.
double bandDb(const std::vector<float>& stereo, double hz);
// Loudest frequency between lo and hi Hz in steps of `step`.
double strongestFrequency(const std::vector<float>& stereo, double lo, double hi, double step);

// Pulls `seconds` of output from a manual-output engine.
std::vector<float> pullSeconds(engine::AudioEngine& engine, double seconds);
std::vector<float> pullFrames(engine::AudioEngine& engine, std::size_t frames);

constexpr const char* kTimSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

} // namespace tr::test

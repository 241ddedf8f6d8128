#pragma once
// MIDI files through FluidSynth. The engine sequences the file itself (events from MidiFile,
// timed in output frames), so seeking is exact, the length is the file's own, and a soundfont
// can be replaced by swapping in a synth that was built elsewhere.

#include "engine/Decoder.hpp"
#include "engine/MidiFile.hpp"

#include <array>
#include <memory>
#include <string>

namespace tr::engine {

// A loaded .sf2 file. While one is alive, synths that load the same path share its samples.
class SoundfontFile;
std::shared_ptr<const SoundfontFile> loadSoundfont(const std::string& path, EngineError& error);
const std::string& soundfontPath(const SoundfontFile& font);

// One FluidSynth synth with its soundfont loaded, ready to play.
struct MidiSynth;
struct MidiSynthDeleter {
    void operator()(MidiSynth* s) const;
};
using MidiSynthPtr = std::unique_ptr<MidiSynth, MidiSynthDeleter>;
// Slow (loads the soundfont): call it without holding the channel's lock.
MidiSynthPtr buildMidiSynth(std::shared_ptr<const SoundfontFile> font, int polyphony,
                            EngineError& error);

class MidiDecoder final : public Decoder {
public:
    MidiDecoder(MidiSong song, MidiSynthPtr synth);
    ~MidiDecoder() override;

    std::size_t read(float* out, std::size_t frames) override;
    bool seek(double seconds) override;
    // The last event plus the tail: the release of the last notes sounds on until the
    // synth's voices have died away (measured once, see measureTail), for at most kMaxTail.
    double length() const override {
        return static_cast<double>(song_.lengthFrames + tailFrames_) / kSampleRate;
    }
    static constexpr std::int64_t kMaxTail = 4 * kSampleRate;
    // Renders the song's end once, from shortly before its last event, to learn how long its
    // voices sound after it; then back to the start.
    void measureTail();
    double position() const override;
    StreamKind kind() const override { return StreamKind::Midi; }

    // Takes over a synth built by buildMidiSynth: brings it to the song's current state
    // (programs, controllers, held notes) and returns the previous synth, to be freed by the
    // caller outside any lock.
    MidiSynthPtr adoptSynth(MidiSynthPtr synth);

private:
    void dispatch(MidiSynth& synth, const MidiEvent& e, bool notes);
    // Replays everything but notes before event `upTo`, then strikes the notes held there.
    void replay(MidiSynth& synth, std::size_t upTo);

    MidiSong song_;
    MidiSynthPtr synth_;
    std::int64_t tailFrames_ = 0;
    bool measuringTail_ = false;
    std::size_t next_ = 0;                                 // next event to send
    std::int64_t frame_ = 0;                               // next frame to render
    std::array<std::array<std::uint8_t, 128>, 16> held_{}; // velocity of sounding notes
};

// Null with `error` set: unreadable file, not a MIDI file, no soundfont. `ready`, when given,
// is a fresh synth already loaded with `font` (saves loading it here).
std::unique_ptr<MidiDecoder> openMidiFile(const std::string& path,
                                          std::shared_ptr<const SoundfontFile> font, int polyphony,
                                          EngineError& error, MidiSynthPtr ready = {});

} // namespace tr::engine

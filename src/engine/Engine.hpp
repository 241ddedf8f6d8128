#pragma once
// The audio engine: streams, playback, volume glides, levels, filters, soundfonts.
//
// Rules that hold for every call:
// - Objects are named by integer handles; 0 means failure. Streams, filters and soundfonts share
//   one handle space, so a handle of the wrong kind is an error, never a different object.
// - After each call, lastError() on the same thread tells how it went (EngineError::Ok on
//   success). Calls that return a handle, a bool or a value set it every time.
// - Every member is safe from any thread, also several at once (the user-interface thread and
//   workers). Nothing blocks for longer than a decoder step, except the create calls, which open
//   and check the file on the calling thread.
// - Sample format everywhere: 44100 Hz, stereo, interleaved 32-bit float.
// - A broken, empty, truncated or mislabelled file gives handle 0 (or plays what decodes); it
//   never takes the engine down.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tr::engine {

using Handle = std::uint32_t;
class Decoder;

enum class EngineError : int {
    Ok = 0,
    Init = 1,         // the output could not start
    BadHandle = 2,    // not a live handle, or a handle of the wrong kind
    FileOpen = 3,     // missing or unreadable file
    Format = 4,       // not a supported format, or nothing decodes
    Codec = 5,        // the decoder library failed
    NotPlaying = 6,   // level reading of a channel that is not playing
    Position = 7,     // position out of range or not seekable
    NoSoundfont = 8,  // a MIDI stream without any soundfont
    Parameter = 9,    // an argument out of range
    NotAvailable = 10 // the operation does not apply to this kind of stream
};

enum class ChannelState { Stopped = 0, Playing = 1, Paused = 3 };

enum class StreamKind { Compressed, Midi, Module, Tempo, Network };

enum class FilterKind { LowShelf, HighShelf, Peaking };

// One biquad filter. Shelves use `slope` (1.0 = steepest without overshoot); the peaking band
// uses `bandwidthOctaves`.
struct FilterParams {
    FilterKind kind = FilterKind::Peaking;
    float centerHz = 1000.0f;
    float gainDb = 0.0f;
    float bandwidthOctaves = 0.5f;
    float slope = 1.0f;
};

// Peaks of the last ~20 ms of the channel's own signal (after its filters, before its volume),
// 0 to 32768 per side.
struct StereoLevel {
    int left = 0;
    int right = 0;
};

struct EngineOptions {
    enum class Output {
        Device, // SDL2, the default device; SDL's dummy driver when there is none
        Manual  // no clock: the owner pulls samples with pull()
    };
    Output output = Output::Device;
    // Frames per output buffer (SDL), also the mixing block. 2048 frames (46 ms) is one wake-up
    // of the output thread every 46 ms; a volume change, a glide or a pause is mixed into the
    // next buffer, so it is heard within that time (plus the device's own latency).
    int bufferFrames = 2048;
    // FluidSynth voices per MIDI stream.
    int midiPolyphony = 128;
};

class AudioEngine {
public:
    explicit AudioEngine(const EngineOptions& options = {});
    // Stops the output, then releases every handle still open.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Whether the output runs (false: every create still works, nothing is heard).
    bool outputReady() const;
    // The SDL driver in use ("dummy" after the fallback), or "manual".
    std::string outputName() const;
    EngineError lastError() const;

    // --- Streams. Each starts stopped, at volume 1, position 0. ------------------------------
    // .mp3 .m4a .flac .m4b .aac .wav .ogg (by content, not by name); a Standard MIDI File opens
    // as a MIDI stream with `soundfont`, or the default soundfont when that is 0.
    Handle createFileStream(const std::string& path, bool loop = false, Handle soundfont = 0);
    Handle createMidiStream(const std::string& path, bool loop = false, Handle soundfont = 0);
    // .mod .xm .s3m .it .mtm; the exact length is known at once; volume ramping on.
    Handle createModuleStream(const std::string& path, bool loop = false);
    // A stream that is never played, only read with decode() or wrapped by createTempoStream().
    // Any file that createFileStream() opens.
    Handle createDecodeStream(const std::string& path);
    // Wraps a decode stream in a tempo stream (tempo 0 %). The decode stream's handle is taken
    // over: it is no longer valid, and its decoder is freed with the tempo stream.
    Handle createTempoStream(Handle decodeStream);

    // --- Channel control. ---------------------------------------------------------------------
    // Starts or resumes at the current position; a stream that has played to its end starts
    // again at 0.
    bool play(Handle channel);
    bool pause(Handle channel);
    bool stop(Handle channel);
    ChannelState channelState(Handle channel) const; // Stopped for an invalid handle (error set)
    // The stream played to the end of its decoder (not looping) and has stopped there; a play
    // or a seek clears it.
    bool hasEnded(Handle channel) const;
    StreamKind streamKind(Handle channel) const;

    // Seconds; length < 0 on failure. An estimated length (VBR MP3 without header) is reported.
    double length(Handle channel) const;
    double position(Handle channel) const;
    // Lands within 10 ms of `seconds`; what is already queued for output is dropped.
    bool seek(Handle channel, double seconds);
    bool setLoop(Handle channel, bool loop);
    // A start in silence moves on to the music: reads ahead from the position, for up to
    // `maxSeconds`, for the first frame louder than `threshold` (0 to 1) and starts the stream
    // there, keeping what it decoded. Returns the new position, or < 0 (error Position) when no
    // sound came within reach; the stream then stays where it was. Blocks for as long as the
    // decoding takes: call it off the user-interface thread, before the stream plays.
    double skipToSound(Handle channel, double maxSeconds, float threshold = 0.001f);

    // Volume attribute 0 to 1. glideVolume returns at once; volume() during a glide reads the
    // current value. setVolume cancels a glide.
    bool setVolume(Handle channel, float volume);
    bool glideVolume(Handle channel, float target, int milliseconds);
    float volume(Handle channel) const; // < 0 on failure
    bool isGliding(Handle channel) const;

    // Empty when the channel is not playing (error NotPlaying) or the handle is bad.
    std::optional<StereoLevel> level(Handle channel) const;

    // Tempo streams: percent change of speed, pitch kept; 0 = bypassed. -95 to 5000.
    bool setTempo(Handle tempoStream, float percent);
    float tempo(Handle tempoStream) const;

    // Reads up to `frames` frames from a decode stream (stereo float); returns frames read,
    // 0 at the end or on error.
    std::size_t decode(Handle decodeStream, float* out, std::size_t frames);

    // --- Filters: run in priority order, higher first; equal priority in the order added. -----
    Handle addFilter(Handle channel, const FilterParams& params, int priority = 0);
    bool setFilter(Handle filter, const FilterParams& params); // live, on the next block
    bool removeFilter(Handle filter);

    // Called once on an engine thread when a playing stream reaches its end (never while
    // looping, never after stop or release). Empty function to clear.
    using EndCallback = std::function<void(Handle)>;
    bool setEndCallback(Handle channel, EndCallback callback);

    // --- Soundfonts. --------------------------------------------------------------------------
    // Loads and checks a .sf2 file; 0 when unusable. Slow for a large file: call it off the
    // user-interface thread. A file is loaded once, whatever name reaches it: a second handle
    // of the same file (by device and inode: a link, another name) or of a copy of it (same
    // size and content hash) shares the bank already in memory and returns at once.
    Handle openSoundfont(const std::string& path);
    // Distinct soundfont banks this engine holds in memory (through its handles, spare synths
    // and the streams that play with them).
    int loadedSoundfontCount() const;
    // The soundfont of MIDI streams created from now on (0 = none). Builds nothing.
    bool setDefaultSoundfont(Handle soundfont);
    // Builds a synth with `soundfont` ahead on a worker, for the next MIDI stream that uses it.
    // At most kMaxSpareSynths are kept, the most recently asked for (a MIDI stream asks for
    // one of its own soundfont once it is open).
    bool prepareSoundfont(Handle soundfont);
    static constexpr int kMaxSpareSynths = 2;
    // Replaces a MIDI stream's soundfont, also while it plays: the new font is loaded off the
    // mixing thread and swapped in when ready.
    bool setStreamSoundfont(Handle midiStream, Handle soundfont);
    // The soundfont a MIDI stream plays with (0 = none, or not a MIDI stream).
    Handle streamSoundfont(Handle midiStream) const;

    // Frees any handle at any time: a stream (also playing or gliding), a filter, a soundfont
    // (streams that use it keep their own reference).
    bool release(Handle handle);

    // Streams (of any kind) that are open now, for leak checks.
    int openStreamCount() const;

    // Manual output only: mixes `frames` frames into `out` and advances every channel by that
    // much. Waits for decoders that have not produced yet, so results do not depend on timing.
    bool pull(float* out, std::size_t frames);

    struct Impl;

private:
    friend Handle createChannelFromDecoder(AudioEngine&, std::unique_ptr<Decoder>, bool,
                                           std::shared_ptr<void>);
    friend std::shared_ptr<void> channelAttachment(const AudioEngine&, Handle);
    std::unique_ptr<Impl> impl_;
};

} // namespace tr::engine

#pragma once
// One stream: its decoder, the producer thread that decodes ahead into a queue of blocks, and
// what the mixer applies to it (volume and glide, filters, level meter).
//
// Threads: the producer thread calls the decoder; the mixer takes blocks and mixes; any API
// thread controls. Lock order: decoderMutex_ before queueMutex_; paramMutex_ alone.

#include "engine/Biquad.hpp"
#include "engine/Decoder.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tr::engine {

class Channel {
public:
    // `playable` false: a decode stream, read with decode(), no producer thread.
    Channel(Handle handle, std::unique_ptr<Decoder> decoder, bool playable, bool loop,
            std::vector<float> prefill);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    Handle handle() const { return handle_; }
    StreamKind kind() const { return kind_; }
    bool playable() const { return playable_; }
    double length() const { return length_; }

    // --- Control (any thread). ---
    // Ends production and any wait of the mixer on this channel; the channel plays no more.
    void shutdown();
    bool play();
    void pause();
    void stop();
    ChannelState state() const;
    bool ended() const; // played to its end and stopped there
    double position() const;
    EngineError seek(double seconds);
    // Reads ahead from the position for up to `maxSeconds` for the first frame whose level
    // exceeds `threshold`; the stream then starts there (what was read is kept, nothing is
    // decoded twice). The new position, or < 0 when the look-ahead held no sound and the
    // stream was put back where it stood. Playable streams only.
    double skipToSound(double maxSeconds, float threshold);
    void setLoop(bool loop) { loop_.store(loop); }

    void setVolume(float v);
    void glideVolume(float target, int milliseconds);
    float volume() const;
    bool gliding() const;
    std::optional<StereoLevel> level() const;

    void addFilter(Handle filter, const FilterParams& params, int priority);
    bool setFilter(Handle filter, const FilterParams& params);
    bool removeFilter(Handle filter);

    // Decode streams only (and the tempo stream's take-over).
    std::size_t decode(float* out, std::size_t frames);
    std::unique_ptr<Decoder> takeDecoder();

    // Runs `f(decoder)` with the decoder locked (no producer step meanwhile); the pointer is
    // null once a tempo stream took the decoder over.
    template <class F> auto withDecoder(F&& f) {
        std::lock_guard lock(decoderMutex_);
        return f(decoder_.get());
    }
    // The decoder for calls that are safe without the lock (atomics inside it).
    Decoder* decoderUnlocked() const { return decoder_.get(); }

    std::shared_ptr<void> attachment;
    // Soundfont swaps asked for; a swap that finishes after a newer request is dropped.
    std::atomic<std::uint64_t> fontRequest{0};

    // --- Mixer side (mixer thread only). ---
    // Adds `frames` frames of this channel to `out`. `wait`: block until the producer has
    // produced (manual output); `accumulate` false: overwrite `out` instead (the first channel
    // of a block). Returns true when the stream ended in this block.
    bool mixInto(float* out, std::size_t frames, bool wait, float* scratch, bool accumulate);
    // Whether the mixer mixes the channel: playing, or still ramping out after a pause, a stop
    // or a release. Mixer thread only.
    bool audible() const { return state() == ChannelState::Playing || rampGain_ > 0.0f; }
    // Every start, pause, resume and stop is ramped over this many frames (5 ms), so the
    // waveform never jumps.
    static constexpr int kRampFrames = 220;

private:
    static constexpr std::size_t kBlockFrames = 2048;
    static constexpr std::size_t kBlocks = 16;            // 0.74 s queued ahead
    static constexpr std::size_t kLowWater = kBlocks / 2; // the producer wakes at this fill
    static constexpr std::size_t kLevelSlice = 441;       // the meter keeps peaks of 10 ms slices

    struct Block {
        std::vector<float> samples;
        std::size_t frames = 0;
        std::int64_t startFrame = 0; // stream positions at the block's ends; a tempo stream's
        std::int64_t endFrame = 0;   // block covers more or less source than it has frames
    };
    struct FilterSlot {
        Handle id;
        int priority;
        FilterParams params;
        Biquad biquad;
    };

    void produce();
    // Decodes one block (or copies one from the prefill) into the queue. Takes decoderMutex_,
    // then queueMutex_; the caller holds neither.
    void produceBlock();
    // Hands up to `frames` queued frames to `consume(samples, count, offset)` in pieces, with
    // queueMutex_ held; returns how many it handed over.
    template <class Consume>
    std::size_t take(std::size_t frames, bool wait, bool& ended, Consume&& consume);
    void clearQueue(std::int64_t atFrame); // caller must lock queueMutex_
    struct LevelHistory {
        float slicePeak[2] = {0, 0}; // the slice being measured
        std::size_t sliceFrames = 0;
        float lastSlicePeak[2] = {0, 0}; // the slice before it: together ~20 ms
    };
    // Measures `count` frames into `history` and, unless `out` is null, mixes them into `out`
    // at volume `v` in the same pass.
    // The mixing path with filters or a volume glide, on `frames` frames copied to `scratch`
    // (`got` of them from the queue).
    void mixFiltered(float* out, std::size_t frames, std::size_t got, float* scratch,
                     bool accumulate, float rampTarget);
    static void meter(LevelHistory& history, const float* frames, std::size_t count, float* out,
                      float v, bool accumulate);

    const Handle handle_;
    std::unique_ptr<Decoder> decoder_;
    const StreamKind kind_;
    const bool playable_;
    const double length_;
    std::atomic<bool> loop_;

    mutable std::mutex decoderMutex_; // protects decoder_ calls and prefill_
    std::vector<float> prefill_;
    std::size_t prefillPos_ = 0;

    mutable std::mutex queueMutex_; // protects the block queue and the fields below
    std::condition_variable queueCv_;
    std::array<Block, kBlocks> blocks_;
    std::size_t head_ = 0, count_ = 0, headOffset_ = 0;
    std::uint64_t epoch_ = 0;   // bumped by every seek; blocks of an older epoch are dropped
    bool producerDone_ = false; // the decoder reached its end; nothing more will come
    bool pulledInline_ = false; // a waiting mixer decodes itself; the producer thread idles
    bool quit_ = false;
    std::int64_t playFrame_ = 0; // position of the next frame to be mixed
    std::int64_t nextFrame_ = 0; // position of the next frame the producer will queue
    bool endedAtEnd_ = false;    // played to its end (play() then starts again at 0)

    std::atomic<int> state_{static_cast<int>(ChannelState::Stopped)};

    mutable std::mutex paramMutex_; // protects volume, glide, filters and the level history
    float volume_ = 1.0f;
    float glideTarget_ = 1.0f;
    double glideStep_ = 0;
    std::int64_t glideLeft_ = 0;
    std::vector<FilterSlot> filters_; // in processing order
    LevelHistory level_;              // written by the mixer thread only
    float rampGain_ = 0.0f;           // mixer thread only: 0 silent, 1 full

    std::thread producer_;
};

} // namespace tr::engine

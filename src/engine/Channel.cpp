#include "engine/Channel.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace tr::engine {

namespace {

// Every decoder call goes through here: a throwing library ends the stream, not the process.
template <class F> auto guarded(F&& f, decltype(f()) fallback) {
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

} // namespace

Channel::Channel(Handle handle, std::unique_ptr<Decoder> decoder, bool playable, bool loop,
                 std::vector<float> prefill)
    : handle_(handle), decoder_(std::move(decoder)), kind_(decoder_->kind()), playable_(playable),
      length_(guarded([&] { return decoder_->length(); }, -1.0)), loop_(loop),
      prefill_(std::move(prefill)) {
    for (auto& b : blocks_)
        b.samples.resize(kBlockFrames * kChannels);
    if (playable_)
        producer_ = std::thread([this] { produce(); });
}

Channel::~Channel() {
    shutdown();
    if (producer_.joinable())
        producer_.join();
}

void Channel::shutdown() {
    state_.store(static_cast<int>(ChannelState::Stopped));
    {
        std::lock_guard lock(queueMutex_);
        quit_ = true;
    }
    queueCv_.notify_all();
    // Not under decoderMutex_: the producer holds it while a network read blocks, and cancel()
    // is what unblocks it. decoder_ only changes on decode streams, which have no producer.
    if (Decoder* d = decoder_.get())
        d->cancel();
}

// --- Producer ---------------------------------------------------------------------------------

void Channel::produce() {
    bool filling = true; // refill to full once woken, then sleep until half is used up
    for (;;) {
        {
            std::unique_lock lock(queueMutex_);
            if (count_ == kBlocks || producerDone_)
                filling = false;
            queueCv_.wait(lock, [&] {
                return quit_ || (!pulledInline_ && !producerDone_ &&
                                 (filling ? count_ < kBlocks : count_ <= kLowWater));
            });
            filling = true;
            if (quit_)
                return;
        }
        produceBlock();
    }
}

void Channel::produceBlock() {
    std::lock_guard lock(decoderMutex_);
    std::uint64_t epoch;
    float* target;
    std::int64_t start = 0;
    {
        std::lock_guard q(queueMutex_);
        if (quit_ || producerDone_ || count_ == kBlocks)
            return;
        epoch = epoch_;
        start = nextFrame_;
        // Outside the mixer's range until published, and only the holder of decoderMutex_
        // publishes: safe to fill without the queue lock.
        target = blocks_[(head_ + count_) % kBlocks].samples.data();
    }
    std::size_t got = 0;
    std::int64_t finish = 0;
    bool end = false;
    if (prefillPos_ < prefill_.size()) {
        got = std::min(kBlockFrames, (prefill_.size() - prefillPos_) / kChannels);
        std::memcpy(target, prefill_.data() + prefillPos_, got * kChannels * sizeof(float));
        prefillPos_ += got * kChannels;
        if (prefillPos_ >= prefill_.size()) {
            prefill_.clear();
            prefill_.shrink_to_fit();
            prefillPos_ = 0;
        }
        finish = start + static_cast<std::int64_t>(got);
    } else {
        auto frameNow = [&] {
            return std::llround(guarded([&] { return decoder_->position(); }, 0.0) * kSampleRate);
        };
        start = frameNow();
        got = guarded([&] { return decoder_->read(target, kBlockFrames); }, std::size_t{0});
        if (got == 0 && loop_.load()) {
            if (guarded([&] { return decoder_->seek(0.0); }, false)) {
                start = frameNow();
                got = guarded([&] { return decoder_->read(target, kBlockFrames); }, std::size_t{0});
            }
        }
        finish = frameNow();
        end = got == 0;
    }
    std::lock_guard q(queueMutex_);
    if (epoch != epoch_)
        return; // a seek came between: the next step starts from its position
    if (end) {
        producerDone_ = true;
        return;
    }
    Block& b = blocks_[(head_ + count_) % kBlocks];
    b.frames = got;
    b.startFrame = start;
    b.endFrame = finish;
    ++count_;
    nextFrame_ = finish;
}

// --- Mixer side ---------------------------------------------------------------------------------

namespace {

// Four lanes of interleaved stereo: left, right, left, right.
typedef float Lanes __attribute__((vector_size(16)));

Lanes loadLanes(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void storeLanes(float* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

// Clears the sign bits: one AND, where a compare and select costs five instructions.
Lanes absLanes(Lanes v) {
    typedef std::uint32_t Bits __attribute__((vector_size(16)));
    const Bits magnitude = {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu};
    Bits b;
    std::memcpy(&b, &v, sizeof b);
    b &= magnitude;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

Lanes maxLanes(Lanes a, Lanes b) {
    return a < b ? b : a;
}

enum class MixMode { PeakOnly, Assign, Accumulate };

// One pass over `frames` stereo frames of `x`: the left/right peaks of x raised into l and r,
// and `out` = x * v or `out` += x * v.
template <MixMode mode>
void mixAndPeak(float* out, const float* x, std::size_t frames, float v, float& l, float& r) {
    const std::size_t count = frames * 2;
    const Lanes gain = {v, v, v, v};
    Lanes m0 = {l, r, l, r}, m1 = m0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Lanes a = loadLanes(x + i), b = loadLanes(x + i + 4);
        m0 = maxLanes(m0, absLanes(a));
        m1 = maxLanes(m1, absLanes(b));
        if constexpr (mode == MixMode::Accumulate) {
            storeLanes(out + i, loadLanes(out + i) + a * gain);
            storeLanes(out + i + 4, loadLanes(out + i + 4) + b * gain);
        } else if constexpr (mode == MixMode::Assign) {
            storeLanes(out + i, a * gain);
            storeLanes(out + i + 4, b * gain);
        }
    }
    m0 = maxLanes(m0, m1);
    l = std::max(m0[0], m0[2]);
    r = std::max(m0[1], m0[3]);
    for (; i < count; i += 2) {
        l = std::max(l, std::abs(x[i]));
        r = std::max(r, std::abs(x[i + 1]));
        if constexpr (mode == MixMode::Accumulate) {
            out[i] += x[i] * v;
            out[i + 1] += x[i + 1] * v;
        } else if constexpr (mode == MixMode::Assign) {
            out[i] = x[i] * v;
            out[i + 1] = x[i + 1] * v;
        }
    }
}

} // namespace

void Channel::meter(LevelHistory& h, const float* x, std::size_t frames, float* out, float v,
                    bool accumulate) {
    auto pass = [&](float* o, const float* in, std::size_t n, float& l, float& r) {
        if (!o)
            mixAndPeak<MixMode::PeakOnly>(o, in, n, v, l, r);
        else if (accumulate)
            mixAndPeak<MixMode::Accumulate>(o, in, n, v, l, r);
        else
            mixAndPeak<MixMode::Assign>(o, in, n, v, l, r);
    };
    std::size_t i = 0;
    while (i < frames) {
        std::size_t n = std::min(kLevelSlice - h.sliceFrames, frames - i);
        float l = h.slicePeak[0], r = h.slicePeak[1];
        pass(out ? out + i * kChannels : nullptr, x + i * kChannels, n, l, r);
        h.slicePeak[0] = l;
        h.slicePeak[1] = r;
        h.sliceFrames += n;
        i += n;
        if (h.sliceFrames == kLevelSlice) {
            h.lastSlicePeak[0] = l;
            h.lastSlicePeak[1] = r;
            h.slicePeak[0] = h.slicePeak[1] = 0;
            h.sliceFrames = 0;
        }
    }
}

template <class Consume>
std::size_t Channel::take(std::size_t frames, bool wait, bool& ended, Consume&& consume) {
    std::size_t copied = 0;
    bool freed = false, wakeProducer = false;
    {
        std::unique_lock lock(queueMutex_);
        while (copied < frames) {
            if (count_ == 0) {
                if (producerDone_) {
                    ended = true;
                    break;
                }
                if (!wait || quit_)
                    break; // an underrun: the rest of this block is silent
                // Manual output: the mixer decodes the next block itself instead of waiting
                // for the producer thread, which stands aside from now on. Without a clock
                // nothing gains from decoding ahead, and a hand-over per block costs two
                // context switches.
                pulledInline_ = true;
                lock.unlock();
                produceBlock();
                lock.lock();
                continue;
            }
            Block& b = blocks_[head_];
            std::size_t n = std::min(b.frames - headOffset_, frames - copied);
            consume(b.samples.data() + headOffset_ * kChannels, n, copied);
            headOffset_ += n;
            copied += n;
            playFrame_ = b.startFrame + (b.endFrame - b.startFrame) *
                                            static_cast<std::int64_t>(headOffset_) /
                                            static_cast<std::int64_t>(b.frames);
            if (headOffset_ == b.frames) {
                head_ = (head_ + 1) % kBlocks;
                --count_;
                headOffset_ = 0;
                freed = true;
            }
        }
        if (ended)
            endedAtEnd_ = true;
        wakeProducer = count_ <= kLowWater && !pulledInline_;
    }
    if (freed && wakeProducer)
        queueCv_.notify_all();
    return copied;
}

bool Channel::mixInto(float* out, std::size_t frames, bool wait, float* scratch, bool accumulate) {
    bool ended = false;
    bool direct;
    float v;
    LevelHistory history;
    const float rampTarget = state() == ChannelState::Playing ? 1.0f : 0.0f;
    const bool ramping = rampGain_ != rampTarget;
    {
        std::lock_guard lock(paramMutex_);
        direct = glideLeft_ == 0 && !ramping &&
                 std::all_of(filters_.begin(), filters_.end(),
                             [](const FilterSlot& f) { return f.biquad.passes(); });
        v = volume_;
        history = level_;
    }
    if (direct) {
        // No filter at work and a constant volume: mixed and measured straight from the queue, in
        // one pass. A change of volume or filters meanwhile applies from the next block.
        std::size_t got =
            take(frames, wait, ended, [&](const float* x, std::size_t n, std::size_t at) {
                meter(history, x, n, out + at * kChannels, v, accumulate);
            });
        if (got < frames) { // the silent rest still counts for the meter
            std::fill(scratch, scratch + (frames - got) * kChannels, 0.0f);
            meter(history, scratch, frames - got, out + got * kChannels, v, accumulate);
        }
        std::lock_guard lock(paramMutex_);
        level_ = history;
    } else {
        // A ramp out takes only what it needs from the queue: the rest stays for a resume.
        const std::size_t wanted =
            ramping && rampTarget == 0.0f
                ? std::min<std::size_t>(frames, static_cast<std::size_t>(std::ceil(
                                                    rampGain_ * static_cast<float>(kRampFrames))))
                : frames;
        std::size_t got =
            take(wanted, wait, ended, [&](const float* x, std::size_t n, std::size_t at) {
                std::memcpy(scratch + at * kChannels, x, n * kChannels * sizeof(float));
            });
        if (got < frames)
            std::fill(scratch + got * kChannels, scratch + frames * kChannels, 0.0f);
        mixFiltered(out, frames, got, scratch, accumulate, rampTarget);
    }
    if (ended) {
        int playing = static_cast<int>(ChannelState::Playing);
        return state_.compare_exchange_strong(playing, static_cast<int>(ChannelState::Stopped));
    }
    return false;
}

void Channel::mixFiltered(float* out, std::size_t frames, std::size_t got, float* scratch,
                          bool accumulate, float rampTarget) {
    std::lock_guard lock(paramMutex_);
    std::array<Biquad*, 16> chain;
    for (std::size_t from = 0; from < filters_.size(); from += chain.size()) {
        const std::size_t n = std::min(chain.size(), filters_.size() - from);
        for (std::size_t k = 0; k < n; ++k)
            chain[k] = &filters_[from + k].biquad;
        Biquad::processChain(chain.data(), n, scratch, got);
    }
    if (glideLeft_ == 0 && rampGain_ == rampTarget) {
        // Constant volume: metering and mixing in one pass.
        meter(level_, scratch, frames, out, volume_, accumulate);
        return;
    }
    meter(level_, scratch, frames, nullptr, 0.0f, true);
    if (!accumulate)
        std::fill(out, out + frames * kChannels, 0.0f);
    double v = volume_;
    float r = rampGain_;
    const float rampStep = 1.0f / static_cast<float>(kRampFrames);
    for (std::size_t i = 0; i < frames; ++i) {
        if (glideLeft_ > 0) {
            v += glideStep_;
            if (--glideLeft_ == 0)
                v = glideTarget_;
        }
        if (r < rampTarget)
            r = std::min(rampTarget, r + rampStep);
        else if (r > rampTarget)
            r = std::max(rampTarget, r - rampStep);
        auto fv = static_cast<float>(v) * r;
        out[i * 2] += scratch[i * 2] * fv;
        out[i * 2 + 1] += scratch[i * 2 + 1] * fv;
    }
    volume_ = static_cast<float>(std::clamp(v, 0.0, 1.0));
    rampGain_ = r;
}

// --- Control ------------------------------------------------------------------------------------

bool Channel::play() {
    if (!playable_)
        return false;
    bool restart;
    {
        std::lock_guard lock(queueMutex_);
        restart = endedAtEnd_ && count_ == 0 && producerDone_;
    }
    if (restart)
        seek(0.0);
    state_.store(static_cast<int>(ChannelState::Playing));
    return true;
}

void Channel::pause() {
    int playing = static_cast<int>(ChannelState::Playing);
    state_.compare_exchange_strong(playing, static_cast<int>(ChannelState::Paused));
}

void Channel::stop() {
    state_.store(static_cast<int>(ChannelState::Stopped));
}

bool Channel::ended() const {
    std::lock_guard lock(queueMutex_);
    return endedAtEnd_ && state() == ChannelState::Stopped;
}

ChannelState Channel::state() const {
    return static_cast<ChannelState>(state_.load());
}

double Channel::position() const {
    if (!playable_) {
        std::lock_guard lock(decoderMutex_);
        return decoder_ ? guarded([&] { return decoder_->position(); }, 0.0) : 0.0;
    }
    std::lock_guard lock(queueMutex_);
    return static_cast<double>(playFrame_) / kSampleRate;
}

void Channel::clearQueue(std::int64_t atFrame) {
    head_ = count_ = headOffset_ = 0;
    ++epoch_;
    producerDone_ = false;
    endedAtEnd_ = false;
    playFrame_ = nextFrame_ = atFrame;
}

EngineError Channel::seek(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return EngineError::Position;
    {
        std::lock_guard lock(decoderMutex_);
        if (!decoder_)
            return EngineError::NotAvailable;
        if (!guarded([&] { return decoder_->seek(seconds); }, false))
            return EngineError::Position;
        prefill_.clear();
        prefillPos_ = 0;
        double at = guarded([&] { return decoder_->position(); }, seconds);
        std::lock_guard q(queueMutex_);
        clearQueue(std::llround(at * kSampleRate));
    }
    queueCv_.notify_all();
    return EngineError::Ok;
}

double Channel::skipToSound(double maxSeconds, float threshold) {
    if (!playable_ || !std::isfinite(maxSeconds) || maxSeconds < 0)
        return -1.0;
    std::lock_guard lock(decoderMutex_); // no producer step meanwhile
    if (!decoder_)
        return -1.0;
    // What follows the position, in order: the queued blocks, the rest of the prefill, then
    // the decoder.
    std::vector<float> ahead;
    std::int64_t from = 0;
    {
        std::lock_guard q(queueMutex_);
        from = playFrame_;
        for (std::size_t i = 0; i < count_; ++i) {
            const Block& b = blocks_[(head_ + i) % kBlocks];
            const std::size_t skip = i == 0 ? headOffset_ : 0;
            ahead.insert(ahead.end(), b.samples.begin() + std::ptrdiff_t(skip * kChannels),
                         b.samples.begin() + std::ptrdiff_t(b.frames * kChannels));
        }
    }
    ahead.insert(ahead.end(), prefill_.begin() + std::ptrdiff_t(prefillPos_), prefill_.end());
    const auto limit = static_cast<std::int64_t>(maxSeconds * kSampleRate);
    std::int64_t frame = from; // the stream position of ahead[0]
    std::vector<float> block(kBlockFrames * kChannels);
    for (;;) {
        auto loud = std::find_if(ahead.begin(), ahead.end(),
                                 [threshold](float x) { return std::abs(x) > threshold; });
        if (loud != ahead.end()) {
            const auto at = std::size_t(loud - ahead.begin()) / kChannels;
            prefill_.assign(ahead.begin() + std::ptrdiff_t(at * kChannels), ahead.end());
            prefillPos_ = 0;
            const std::int64_t start = frame + std::int64_t(at);
            {
                std::lock_guard q(queueMutex_);
                clearQueue(start);
            }
            queueCv_.notify_all();
            return double(start) / kSampleRate;
        }
        frame += std::int64_t(ahead.size() / kChannels);
        ahead.clear();
        if (frame - from >= limit)
            break;
        const std::size_t got =
            guarded([&] { return decoder_->read(block.data(), kBlockFrames); }, std::size_t{0});
        if (got == 0)
            break; // the end: silent to it
        ahead.assign(block.begin(), block.begin() + std::ptrdiff_t(got * kChannels));
    }
    // No sound within reach: back to where it stood.
    prefill_.clear();
    prefillPos_ = 0;
    const double back = double(from) / kSampleRate;
    guarded([&] { return decoder_->seek(back); }, false);
    const double at = guarded([&] { return decoder_->position(); }, back);
    {
        std::lock_guard q(queueMutex_);
        clearQueue(std::llround(at * kSampleRate));
    }
    queueCv_.notify_all();
    return -1.0;
}

void Channel::setVolume(float v) {
    std::lock_guard lock(paramMutex_);
    volume_ = std::clamp(v, 0.0f, 1.0f);
    glideLeft_ = 0;
    glideTarget_ = volume_;
}

void Channel::glideVolume(float target, int milliseconds) {
    std::lock_guard lock(paramMutex_);
    glideTarget_ = std::clamp(target, 0.0f, 1.0f);
    std::int64_t frames = static_cast<std::int64_t>(std::max(milliseconds, 0)) * kSampleRate / 1000;
    if (frames <= 0) {
        volume_ = glideTarget_;
        glideLeft_ = 0;
        return;
    }
    glideLeft_ = frames;
    glideStep_ = (static_cast<double>(glideTarget_) - volume_) / static_cast<double>(frames);
}

float Channel::volume() const {
    std::lock_guard lock(paramMutex_);
    return volume_;
}

bool Channel::gliding() const {
    std::lock_guard lock(paramMutex_);
    return glideLeft_ > 0;
}

std::optional<StereoLevel> Channel::level() const {
    if (state() != ChannelState::Playing)
        return std::nullopt;
    std::lock_guard lock(paramMutex_);
    float l = std::max(level_.lastSlicePeak[0], level_.slicePeak[0]);
    float r = std::max(level_.lastSlicePeak[1], level_.slicePeak[1]);
    auto scale = [](float p) { return static_cast<int>(std::min(p, 1.0f) * 32768.0f); };
    return StereoLevel{scale(l), scale(r)};
}

void Channel::addFilter(Handle filter, const FilterParams& params, int priority) {
    std::lock_guard lock(paramMutex_);
    FilterSlot slot{filter, priority, params, {}};
    slot.biquad.configure(params, kSampleRate);
    // Higher priority first; equal priorities in the order added.
    auto at = std::find_if(filters_.begin(), filters_.end(),
                           [&](const FilterSlot& s) { return s.priority < priority; });
    filters_.insert(at, std::move(slot));
}

bool Channel::setFilter(Handle filter, const FilterParams& params) {
    std::lock_guard lock(paramMutex_);
    for (auto& f : filters_)
        if (f.id == filter) {
            f.params = params;
            f.biquad.configure(params, kSampleRate);
            return true;
        }
    return false;
}

bool Channel::removeFilter(Handle filter) {
    std::lock_guard lock(paramMutex_);
    auto it = std::find_if(filters_.begin(), filters_.end(),
                           [&](const FilterSlot& s) { return s.id == filter; });
    if (it == filters_.end())
        return false;
    filters_.erase(it);
    return true;
}

std::size_t Channel::decode(float* out, std::size_t frames) {
    std::lock_guard lock(decoderMutex_);
    if (!decoder_)
        return 0;
    return guarded([&] { return decoder_->read(out, frames); }, std::size_t{0});
}

std::unique_ptr<Decoder> Channel::takeDecoder() {
    std::lock_guard lock(decoderMutex_);
    return std::move(decoder_);
}

} // namespace tr::engine

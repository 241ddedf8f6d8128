#include "engine/decoders/TempoDecoder.hpp"

#include <SoundTouch.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace tr::engine {
namespace {

constexpr std::size_t kFeedFrames = 2048;

class TempoDecoder final : public Decoder, public TempoControl {
public:
    explicit TempoDecoder(std::unique_ptr<Decoder> source) : source_(std::move(source)) {
        touch_.setSampleRate(kSampleRate);
        touch_.setChannels(kChannels);
        touch_.setSetting(SETTING_USE_QUICKSEEK, 0);
        touch_.setSetting(SETTING_SEQUENCE_MS, 82);
        touch_.setSetting(SETTING_SEEKWINDOW_MS, 28);
        touch_.setSetting(SETTING_OVERLAP_MS, 12);
        feed_.resize(kFeedFrames * kChannels);
    }

    void setTempo(float percent) override { wanted_.store(std::clamp(percent, -95.0f, 5000.0f)); }
    float tempo() const override { return wanted_.load(); }

    std::size_t read(float* out, std::size_t frames) override {
        applyTempo();
        if (applied_ == 0.0f)
            return source_->read(out, frames);
        std::size_t done = 0;
        while (done < frames) {
            unsigned got =
                touch_.receiveSamples(out + done * kChannels, static_cast<unsigned>(frames - done));
            done += got;
            if (done >= frames)
                break;
            if (sourceEnded_) {
                if (flushed_)
                    break;
                touch_.flush();
                flushed_ = true;
                continue;
            }
            std::size_t n = source_->read(feed_.data(), kFeedFrames);
            if (n == 0) {
                sourceEnded_ = true;
                continue;
            }
            touch_.putSamples(feed_.data(), static_cast<unsigned>(n));
        }
        return done;
    }

    bool seek(double seconds) override {
        if (!source_->seek(seconds))
            return false;
        resetStretch();
        return true;
    }
    double length() const override { return source_->length(); }
    double position() const override {
        double at = source_->position();
        if (applied_ == 0.0f)
            return at;
        // What SoundTouch holds has been read from the source but not heard yet.
        double ratio = 1.0 + applied_ / 100.0;
        double queued = touch_.numUnprocessedSamples() + touch_.numSamples() * ratio;
        return std::max(0.0, at - queued / kSampleRate);
    }
    StreamKind kind() const override { return StreamKind::Tempo; }
    void cancel() override { source_->cancel(); }

private:
    void resetStretch() {
        touch_.clear();
        sourceEnded_ = false;
        flushed_ = false;
    }
    void applyTempo() {
        float wanted = wanted_.load();
        if (wanted == applied_)
            return;
        if ((wanted == 0.0f) != (applied_ == 0.0f)) {
            // Entering or leaving the bypass: continue exactly where the listener is.
            double at = position();
            resetStretch();
            source_->seek(at);
        }
        applied_ = wanted;
        if (applied_ != 0.0f)
            touch_.setTempo(1.0 + applied_ / 100.0);
    }

    std::unique_ptr<Decoder> source_;
    soundtouch::SoundTouch touch_;
    std::vector<float> feed_;
    std::atomic<float> wanted_{0.0f};
    float applied_ = 0.0f;
    bool sourceEnded_ = false;
    bool flushed_ = false;
};

} // namespace

std::unique_ptr<Decoder> makeTempoDecoder(std::unique_ptr<Decoder> source) {
    if (!source)
        return nullptr;
    return std::make_unique<TempoDecoder>(std::move(source));
}

TempoControl* tempoControl(Decoder& decoder) {
    return dynamic_cast<TempoControl*>(decoder.kind() == StreamKind::Tempo ? &decoder : nullptr);
}

} // namespace tr::engine

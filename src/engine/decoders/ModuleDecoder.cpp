#include "engine/decoders/ModuleDecoder.hpp"

#include "engine/FileBytes.hpp"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>

namespace tr::engine {
namespace {

constexpr std::size_t kMaxModuleBytes = 64u << 20;

class ModuleDecoder final : public Decoder {
public:
    explicit ModuleDecoder(openmpt_module* module) : module_(module) {
        length_ = openmpt_module_get_duration_seconds(module_);
    }
    ~ModuleDecoder() override { openmpt_module_destroy(module_); }
    ModuleDecoder(const ModuleDecoder&) = delete;
    ModuleDecoder& operator=(const ModuleDecoder&) = delete;

    std::size_t read(float* out, std::size_t frames) override {
        std::size_t n =
            openmpt_module_read_interleaved_float_stereo(module_, kSampleRate, frames, out);
        frame_ += static_cast<std::int64_t>(n);
        return n;
    }
    bool seek(double seconds) override {
        if (seconds < 0 || seconds > length_)
            return false;
        // The library lands on a row, possibly after the target: go to a row before it and
        // render up to the exact frame.
        double at = openmpt_module_set_position_seconds(module_, std::max(0.0, seconds - 0.5));
        if (at > seconds)
            at = openmpt_module_set_position_seconds(module_, 0.0);
        auto skip = std::llround((seconds - at) * kSampleRate);
        float scratch[1024 * 2];
        while (skip > 0) {
            std::size_t n = openmpt_module_read_interleaved_float_stereo(
                module_, kSampleRate, static_cast<std::size_t>(std::min<long long>(skip, 1024)),
                scratch);
            if (n == 0)
                break;
            skip -= static_cast<long long>(n);
        }
        frame_ = std::llround(seconds * kSampleRate) - std::max<long long>(skip, 0);
        return true;
    }
    double length() const override { return length_; }
    double position() const override { return static_cast<double>(frame_) / kSampleRate; }
    StreamKind kind() const override { return StreamKind::Module; }

private:
    openmpt_module* module_;
    double length_ = 0;
    std::int64_t frame_ = 0;
};

} // namespace

std::unique_ptr<Decoder> openModuleFile(const std::string& path, EngineError& error) {
    try {
        auto bytes = readFileBytes(path, kMaxModuleBytes);
        if (!bytes) {
            error = EngineError::FileOpen;
            return nullptr;
        }
        if (bytes->empty()) {
            error = EngineError::Format;
            return nullptr;
        }
        // Notes already sounding must survive a seek; the song stops at its end (the channel
        // loops it itself).
        const openmpt_module_initial_ctl ctls[] = {
            {"seek.sync_samples", "1"}, {"play.at_end", "stop"}, {nullptr, nullptr}};
        int code = 0;
        openmpt_module* module = openmpt_module_create_from_memory2(
            bytes->data(), bytes->size(), openmpt_log_func_silent, nullptr,
            openmpt_error_func_ignore, nullptr, &code, nullptr, ctls);
        if (!module) {
            error = code == OPENMPT_ERROR_OUT_OF_MEMORY ? EngineError::Codec : EngineError::Format;
            return nullptr;
        }
        auto decoder = std::make_unique<ModuleDecoder>(module);
        openmpt_module_set_repeat_count(module, 0);
        // -1: the library's standard ramp, against clicks on volume changes and note cuts.
        openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, -1);
        if (!(decoder->length() > 0)) {
            error = EngineError::Format;
            return nullptr;
        }
        error = EngineError::Ok;
        return decoder;
    } catch (...) {
        error = EngineError::Codec;
        return nullptr;
    }
}

} // namespace tr::engine

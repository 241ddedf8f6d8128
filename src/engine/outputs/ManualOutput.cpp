#include "engine/outputs/Output.hpp"

#include <mutex>

namespace tr::engine {
namespace {

class ManualOutput final : public Output {
public:
    explicit ManualOutput(MixFunction mix) : mix_(std::move(mix)) {}
    void stop() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    std::string name() const override { return "manual"; }
    bool pull(float* out, std::size_t frames) override {
        std::lock_guard lock(mutex_); // one pull at a time, like a device
        if (stopped_)
            return false;
        mix_(out, frames, true);
        return true;
    }

private:
    MixFunction mix_;
    std::mutex mutex_; // protects stopped_ and serialises pulls
    bool stopped_ = false;
};

} // namespace

std::unique_ptr<Output> openManualOutput(MixFunction mix) {
    return std::make_unique<ManualOutput>(std::move(mix));
}

} // namespace tr::engine

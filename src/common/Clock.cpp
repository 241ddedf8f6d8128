#include "common/Clock.hpp"

#include <chrono>

namespace tr {
namespace {

class SteadyClock final : public SearchClock {
public:
    int64_t nowNs() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   int64_t deadlineNs) override {
        const auto deadline =
            std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs));
        return cv.wait_until(lock, deadline) == std::cv_status::timeout || nowNs() >= deadlineNs;
    }
};

} // namespace

int64_t monotonicTicks() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<SearchClock> steadySearchClock() {
    static const std::shared_ptr<SearchClock> clock = std::make_shared<SteadyClock>();
    return clock;
}

} // namespace tr

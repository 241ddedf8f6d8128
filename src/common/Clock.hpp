#pragma once
// The clocks the player reads: the monotonic clock in 100-nanosecond ticks (the statistics) and
// a clock that can also be waited on (the type-ahead debounce). Tests substitute clocks they
// move by hand.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tr {

// Readings of the monotonic clock, in 100-nanosecond units.
inline constexpr int64_t kTicksPerSecond = 10'000'000;
int64_t monotonicTicks();

// A reading in nanoseconds, and a wait on a condition variable against that reading.
class SearchClock {
public:
    virtual ~SearchClock() = default;
    virtual int64_t nowNs() const = 0;
    // Waits on `cv` (with `lock`, the input lock, held) until woken or until `deadlineNs`.
    // True when the deadline has been reached.
    virtual bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           int64_t deadlineNs) = 0;
};

// The steady clock of the system.
std::shared_ptr<SearchClock> steadySearchClock();

} // namespace tr

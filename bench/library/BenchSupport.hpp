#pragma once
// Timing, memory and scratch folders for the library benchmarks.

#include <chrono>
#include <string>

namespace tr::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident and peak resident memory of this process, in kB (/proc/self/status).
long residentKb();
long peakResidentKb();
// Resets the peak so that a later peakResidentKb measures from here.
void resetPeak();

// A fresh folder under the system's temporary folder, removed with its content on destruction.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag);
    ~ScratchFolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace tr::bench

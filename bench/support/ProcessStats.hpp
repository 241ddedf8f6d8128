#pragma once
// What a bench reads of a running process (or of one of its threads) from /proc.

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tr::bench {

// utime + stime from a stat file (/proc/<pid>/stat or /proc/<pid>/task/<tid>/stat), in clock
// ticks; < 0 when it cannot be read (the process is gone).
long long cpuTicksOf(const std::filesystem::path& stat);
// The same for the whole process.
long long cpuTicks(pid_t pid);
// CPU seconds the process has used so far; < 0 when it is gone.
double cpuSeconds(pid_t pid);
// Ticks of each thread of `pid`, by thread id.
std::map<std::string, long long> threadTicks(pid_t pid);
// The name a thread gave itself (its comm).
std::string threadName(pid_t pid, const std::string& tid);
// Resident memory (VmRSS) in KiB; < 0 when the process is gone.
long residentKb(pid_t pid);

// A program for a bench to start: its arguments (the first is found on the PATH when it has no
// slash), its working folder, the environment it gets on top of ours, and where its output goes.
struct Spawn {
    std::vector<std::string> argv{};
    std::filesystem::path dir{};
    std::vector<std::pair<std::string, std::string>> set{};
    std::vector<std::string> unset{};
    std::filesystem::path out = "/dev/null", err = "/dev/null";
};
// Starts it; its pid, or -1. What our own stdout holds is flushed first, so the child does not
// write it once more.
pid_t spawn(const Spawn& s);
// What the player needs to run in a bench: `home` as its home (a fresh data folder), no
// documents folder of the user's, SDL's dummy audio, and Qt's offscreen platform when there is
// no display.
std::vector<std::pair<std::string, std::string>>
playerEnvironment(const std::filesystem::path& home);

} // namespace tr::bench

#pragma once
// What a bench reads of a running process (or of one of its threads) from /proc.

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>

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

} // namespace tr::bench

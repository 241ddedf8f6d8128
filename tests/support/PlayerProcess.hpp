#pragma once
// Runs the built player as a child process, as a user would start it.

#include <chrono>
#include <filesystem>
#include <sys/types.h>

namespace tr::test {

// Starts `program` in `work` with HOME set to `home`, the offscreen display and the dummy audio
// driver; with `recording`, SDL's disk driver writes what it plays there (44100 Hz stereo
// float). Returns its pid.
pid_t startPlayer(const char* program, const std::filesystem::path& home,
                  const std::filesystem::path& work, const std::filesystem::path& recording = {});

// Waits up to `limit` for the child to end: its exit code (128 + signal when a signal ended
// it), or -1 when it did not end in time; it is then killed.
int waitForExit(pid_t pid, std::chrono::seconds limit);

} // namespace tr::test

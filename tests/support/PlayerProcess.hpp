#pragma once
// Runs the built player as a child process, as a user would start it.

#include "common/JsonFile.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tr::test {

struct PlayerOptions {
    // Set in the child after the defaults below (e.g. {"SDL_AUDIODRIVER", "none"}).
    std::vector<std::pair<std::string, std::string>> environment;
    // When set, the child's standard output and standard error go to these files.
    std::filesystem::path output, errors;
    // When set, SDL's disk driver writes what the player plays there (44100 Hz stereo float).
    std::filesystem::path recording;
};

// Starts `program` in `work` with HOME set to `home`, the offscreen display and the dummy audio
// driver (or the disk driver, see `recording`), and no session bus unless the environment names
// one (a test never shows up on the desktop of the user who runs it). Returns its pid.
pid_t startPlayer(const char* program, const std::filesystem::path& home,
                  const std::filesystem::path& work, const PlayerOptions& options = {});
// The same with SDL's disk driver writing what the player plays to `recording`.
pid_t startPlayer(const char* program, const std::filesystem::path& home,
                  const std::filesystem::path& work, const std::filesystem::path& recording);

// Waits up to `limit` for the child to end: its exit code (128 + signal when a signal ended
// it), or -1 when it did not end in time; it is then killed.
int waitForExit(pid_t pid, std::chrono::milliseconds limit);

// A started player that is killed when the object goes while it still runs (a failed
// assertion must not leave a player behind).
class RunningPlayer {
public:
    RunningPlayer(const char* program, const std::filesystem::path& home,
                  const std::filesystem::path& work, const PlayerOptions& options = {});
    ~RunningPlayer();
    RunningPlayer(const RunningPlayer&) = delete;
    RunningPlayer& operator=(const RunningPlayer&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;
    // waitForExit, once.
    int waitForExit(std::chrono::milliseconds limit);

private:
    pid_t pid_;
};

// Waits up to `limit` for the child to catch `signal` (its handler is installed): from then on
// the signal takes the program's own way out. False when it did not in time.
bool waitForHandler(pid_t pid, int signal, std::chrono::milliseconds limit);

// Waits up to `limit` for a line of `file` to contain `text`; false when none did.
bool waitForLine(const std::filesystem::path& file, const std::string& text,
                 std::chrono::milliseconds limit);

// The lines of `file` that contain `text`.
std::vector<std::string> linesWith(const std::filesystem::path& file, const std::string& text);

// A home folder for the real player: "work" holds the shipped defaults of `shippedData` and a
// soundfont folder with TimGM6mb; the data folder holds an empty internet station list (the
// test never leaves this machine) and the shipped settings with `musicFolders` registered, no
// internet radio and no update check, then `settings` laid over them.
struct PlayerHome {
    std::filesystem::path work;
    std::filesystem::path dataFolder;
};
PlayerHome layOutPlayerHome(const std::filesystem::path& home,
                            const std::filesystem::path& shippedData,
                            const std::vector<std::filesystem::path>& musicFolders,
                            const Json& settings = Json::object());

} // namespace tr::test

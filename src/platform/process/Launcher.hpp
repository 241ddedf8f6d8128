#pragma once
// Starting another program, as the logic sees it. The program's backend is posix_spawn
// (SpawnLauncher); tests use RecordingLauncher, which records the request and starts nothing.

#include <string>
#include <vector>

namespace tr {

struct LaunchRequest {
    std::string program;                // absolute path of the executable
    std::vector<std::string> arguments; // the whole argument list, the program's name first
    std::string workingFolder;          // the child's current directory
};

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the program without a shell: the arguments reach it as they are, whatever they
    // hold. The child inherits standard input, output and error and no other descriptor, and
    // runs on its own; nothing waits for it to end. Empty on success, else the system's reason.
    virtual std::string launch(const LaunchRequest& request) = 0;
};

// posix_spawn. Each child is reaped by a detached thread that touches nothing but its process
// id, so a game that runs for hours never holds up the player's exit.
class SpawnLauncher final : public ProcessLauncher {
public:
    std::string launch(const LaunchRequest& request) override;
};

// The launcher of the running program.
ProcessLauncher& systemLauncher();

class RecordingLauncher final : public ProcessLauncher {
public:
    std::string launch(const LaunchRequest& request) override {
        requests.push_back(request);
        return failure;
    }

    std::vector<LaunchRequest> requests;
    std::string failure; // what launch() answers; empty: success
};

} // namespace tr

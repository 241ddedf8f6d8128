#include "platform/process/Launcher.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace tr {
namespace {

// The parts of a posix_spawn call, freed in any case.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int error = 0;

    SpawnSetup() {
        error = posix_spawn_file_actions_init(&actions);
        if (error == 0)
            error = posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    void step(int result) {
        if (error == 0)
            error = result;
    }
};

} // namespace

std::string SpawnLauncher::launch(const LaunchRequest& request) {
    SpawnSetup s;
    s.step(posix_spawn_file_actions_addchdir_np(&s.actions, request.workingFolder.c_str()));
    // Every descriptor above standard error is closed in the child, whoever opened it (the
    // window system's connection, audio devices, sockets of a worker, a file being read).
    s.step(posix_spawn_file_actions_addclosefrom_np(&s.actions, 3));
    // The child starts with default signal handling and no blocked signal, in its own process
    // group: an interrupt meant for the player does not end the game.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    s.step(posix_spawnattr_setsigmask(&s.attributes, &none));
    s.step(posix_spawnattr_setsigdefault(&s.attributes, &all));
    s.step(posix_spawnattr_setpgroup(&s.attributes, 0));
    s.step(posix_spawnattr_setflags(&s.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                       POSIX_SPAWN_SETPGROUP));
    if (s.error != 0)
        return std::strerror(s.error);

    std::vector<char*> argv;
    for (const std::string& a : request.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, request.program.c_str(), &s.actions, &s.attributes, argv.data(), environ);
    if (error != 0)
        return std::strerror(error);
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the game runs all the same and is reaped when the player ends.
    }
    return {};
}

ProcessLauncher& systemLauncher() {
    static SpawnLauncher launcher;
    return launcher;
}

} // namespace tr

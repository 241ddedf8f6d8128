#include "companion/Launch.hpp"

#include "app/App.hpp"
#include "audio/Slots.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "companion/Lifecycle.hpp"
#include "platform/process/Launcher.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tr {
namespace {

// Empty when `path` is a regular file that may be run, else why not.
std::string whyNotRunnable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (::access(path.c_str(), X_OK) != 0)
        return std::strerror(errno);
    return {};
}

// Starts the game's executable; true when it runs.
bool startGame(App& app) {
    CompanionState& c = app.companion;
    // The child changes to the folder before it starts the program: a relative folder would
    // name the program twice over.
    std::error_code ec;
    std::string folder = std::filesystem::absolute(app.paths.tarrowmerePath, ec).string();
    if (ec)
        folder = app.paths.tarrowmerePath;
    c.gameExecutable = joinPath(folder, "Tarrowmere");
    std::string error = whyNotRunnable(c.gameExecutable);
    if (error.empty()) {
        ProcessLauncher& launcher = c.launcher ? *c.launcher : systemLauncher();
        error = launcher.launch({c.gameExecutable, {c.gameExecutable}, folder});
    }
    if (!error.empty())
        logErr("Error launching the game: " + error);
    return error.empty();
}

} // namespace

void launchCompanionGame(App& app) {
    if (app.paths.tarrowmerePath.empty())
        return;
    syncCompanionFiles(app);
    startGame(app);
}

void companionLaunchHotkey(App& app) {
    if (app.paths.tarrowmerePath.empty()) {
        toggleAudio(app);
        return;
    }
    stopAllStreams(app);
    writeRunningMarker(app, "yes");
    syncCompanionFiles(app);
    startGame(app);
    // Whether or not the game started, the player plays on: one new song on a fresh output.
    restartAudio(app);
}

} // namespace tr

#include "support/PlayerProcess.hpp"

#include "support/TempDir.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tr::test {
namespace {

void redirect(const std::filesystem::path& file, int fd) {
    if (file.empty())
        return;
    int out = ::open(file.c_str(), O_WRONLY | O_APPEND);
    if (out >= 0) {
        ::dup2(out, fd);
        ::close(out);
    }
}

} // namespace

pid_t startPlayer(const char* program, const std::filesystem::path& home,
                  const std::filesystem::path& work, const PlayerOptions& options) {
    // Emptied before the child starts, so that nothing of an earlier run is read as its output.
    for (const std::filesystem::path& file : {options.output, options.errors})
        if (!file.empty())
            ::close(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(work.c_str()) != 0)
            _exit(127);
        setenv("HOME", home.c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("DISPLAY");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", options.recording.empty() ? "dummy" : "disk", 1);
        if (!options.recording.empty())
            setenv("SDL_DISKAUDIOFILE", options.recording.c_str(), 1);
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        redirect(options.output, 1);
        redirect(options.errors, 2);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

pid_t startPlayer(const char* program, const std::filesystem::path& home,
                  const std::filesystem::path& work, const std::filesystem::path& recording) {
    PlayerOptions options;
    options.recording = recording;
    return startPlayer(program, home, work, options);
}

int waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

RunningPlayer::RunningPlayer(const char* program, const std::filesystem::path& home,
                             const std::filesystem::path& work, const PlayerOptions& options)
    : pid_(startPlayer(program, home, work, options)) {}

RunningPlayer::~RunningPlayer() {
    if (pid_ > 0)
        waitForExit(std::chrono::milliseconds(0));
}

void RunningPlayer::signal(int number) const {
    if (pid_ > 0)
        kill(pid_, number);
}

int RunningPlayer::waitForExit(std::chrono::milliseconds limit) {
    const int code = pid_ > 0 ? tr::test::waitForExit(pid_, limit) : -1;
    pid_ = -1;
    return code;
}

bool waitForHandler(pid_t pid, int signal, std::chrono::milliseconds limit) {
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    auto until = std::chrono::steady_clock::now() + limit;
    do {
        std::istringstream in(readFile(status));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("SigCgt:", 0) != 0)
                continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            if (caught & (1ull << (signal - 1)))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

std::vector<std::string> linesWith(const std::filesystem::path& file, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

bool waitForLine(const std::filesystem::path& file, const std::string& text,
                 std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    do {
        if (!linesWith(file, text).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

PlayerHome layOutPlayerHome(const std::filesystem::path& home,
                            const std::filesystem::path& shippedData,
                            const std::vector<std::filesystem::path>& musicFolders,
                            const Json& settings) {
    namespace fs = std::filesystem;
    PlayerHome h{home / "work", home / "Documents" / "Tarrowmere Radio v1.1"};
    fs::create_directories(h.work / "Soundfonts");
    fs::create_directories(h.dataFolder);
    fs::create_symlink("/usr/share/sounds/sf2/TimGM6mb.sf2",
                       h.work / "Soundfonts" / "TimGM6mb.sf2");
    for (const char* name : {"MusicSettings.json", "hotkeyConfig.json"})
        fs::copy_file(shippedData / name, h.work / name);
    fs::copy(shippedData / "textures", h.work / "textures");
    saveJsonFile((h.dataFolder / "InternetStations.json").string(), nullptr);
    Json s = readJsonFile((shippedData / "MusicSettings.json").string()).value;
    s["directoryPaths"] = Json::array();
    for (const fs::path& folder : musicFolders)
        s["directoryPaths"].push_back(folder.string());
    s["rawRadio"] = 0;
    s["versionCheck"] = false;
    s.update(settings);
    saveJsonFile((h.dataFolder / "MusicSettings.json").string(), s);
    return h;
}

} // namespace tr::test

#include "ProcessStats.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace tr::bench {

namespace fs = std::filesystem;

namespace {

std::string procPath(pid_t pid, const std::string& rest) {
    return "/proc/" + std::to_string(pid) + "/" + rest;
}

} // namespace

long long cpuTicksOf(const fs::path& stat) {
    std::ifstream in(stat);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields follow the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}

long long cpuTicks(pid_t pid) {
    return cpuTicksOf(procPath(pid, "stat"));
}

double cpuSeconds(pid_t pid) {
    const long long ticks = cpuTicks(pid);
    return ticks < 0 ? -1.0 : double(ticks) / double(sysconf(_SC_CLK_TCK));
}

std::map<std::string, long long> threadTicks(pid_t pid) {
    std::map<std::string, long long> ticks;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(procPath(pid, "task"), ec))
        ticks[e.path().filename().string()] = cpuTicksOf(e.path() / "stat");
    return ticks;
}

std::string threadName(pid_t pid, const std::string& tid) {
    std::ifstream in(procPath(pid, "task/" + tid + "/comm"));
    std::string name;
    std::getline(in, name);
    return name;
}

long residentKb(pid_t pid) {
    std::ifstream in(procPath(pid, "status"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

pid_t spawn(const Spawn& s) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!s.dir.empty() && chdir(s.dir.c_str()) != 0)
        _exit(127);
    for (const auto& [name, value] : s.set)
        setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : s.unset)
        unsetenv(name.c_str());
    if (!freopen(s.out.c_str(), "w", stdout) || !freopen(s.err.c_str(), "w", stderr))
        _exit(127);
    std::vector<char*> args;
    for (const std::string& a : s.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

std::vector<std::pair<std::string, std::string>> playerEnvironment(const fs::path& home) {
    std::vector<std::pair<std::string, std::string>> env = {{"HOME", home.string()},
                                                            {"SDL_AUDIODRIVER", "dummy"}};
    if (!std::getenv("DISPLAY"))
        env.emplace_back("QT_QPA_PLATFORM", "offscreen");
    return env;
}

} // namespace tr::bench

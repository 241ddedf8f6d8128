#include "ProcessStats.hpp"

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

} // namespace tr::bench

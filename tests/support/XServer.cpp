#include "support/XServer.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tr::test {
namespace {

bool accepts(const std::string& display) {
    ::Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    XCloseDisplay(d);
    return true;
}

} // namespace

XServer::XServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        return;
    for (int n = 90 + getpid() % 100; n < 400; ++n) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
            std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        display_ = ":" + std::to_string(n);
        pid_ = fork();
        if (pid_ == 0) {
            // -noreset: the server would otherwise reset whenever its last client leaves,
            // refusing the next test's connections meanwhile.
            execl("/usr/bin/Xvfb", "Xvfb", display_.c_str(), "-nolisten", "tcp", "-noreset",
                  "-screen", "0", "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The socket appears before the server takes connections: wait for one to succeed.
        for (int i = 0; i < 1000; ++i) {
            if (accepts(display_))
                return;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) { // display taken meanwhile
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop();
    }
}

XServer::~XServer() {
    stop();
}

void XServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

} // namespace tr::test

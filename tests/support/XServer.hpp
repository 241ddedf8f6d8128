#pragma once
// An Xvfb of the test's own on a free display, ended with the object. Not running where Xvfb is
// not installed (the test then skips).

#include <string>
#include <sys/types.h>

namespace tr::test {

class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return pid_ > 0; }
    // The display name, e.g. ":123".
    const char* display() const { return display_.c_str(); }

private:
    void stop();
    std::string display_;
    pid_t pid_ = -1;
};

} // namespace tr::test

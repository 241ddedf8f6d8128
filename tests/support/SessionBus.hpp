#pragma once
// A private D-Bus session bus for one test: its own dbus-daemon, ended with the object.

#include <string>
#include <sys/types.h>

namespace tr::test {

class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // False when dbus-daemon could not be started (the test then skips).
    bool running() const { return !address_.empty(); }
    // The address for DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace tr::test

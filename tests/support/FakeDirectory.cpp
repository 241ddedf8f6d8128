#include "support/FakeDirectory.hpp"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tr::test {
namespace {

int listenOn(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

DirectoryAnswer stalledAnswer() {
    DirectoryAnswer a;
    a.stall = true;
    return a;
}

std::string stationsJson(const std::vector<FakeStation>& stations) {
    nlohmann::json array = nlohmann::json::array();
    for (const FakeStation& s : stations) {
        array.push_back({{"name", s.name},
                         {"url", s.url},
                         {"url_resolved", s.url},
                         {"votes", s.votes},
                         {"tags", s.tags},
                         {"country", s.country},
                         {"state", s.state},
                         {"clickcount", s.clickcount},
                         {"codec", "MP3"},
                         {"bitrate", 128},
                         {"stationuuid", "00000000-0000-0000-0000-000000000000"}});
    }
    return array.dump();
}

FakeDirectory::FakeDirectory() {
    listenFd_ = listenOn(port_);
    thread_ = std::thread([this] { acceptLoop(); });
}

FakeDirectory::~FakeDirectory() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
}

std::string FakeDirectory::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeDirectory::answer(const std::string& target, DirectoryAnswer response) {
    std::lock_guard lock(mutex_);
    answers_[target] = std::move(response);
}

void FakeDirectory::answerByName(const std::string& escapedTerm, DirectoryAnswer response) {
    answer("/json/stations/search?name=" + escapedTerm + "&limit=300", std::move(response));
}

void FakeDirectory::answerByTag(const std::string& escapedTerm, DirectoryAnswer response) {
    answer("/json/stations/bytag/" + escapedTerm + "?limit=300", std::move(response));
}

void FakeDirectory::answerAllSearches(DirectoryAnswer response) {
    std::lock_guard lock(mutex_);
    haveDefault_ = true;
    defaultSearch_ = std::move(response);
}

std::vector<RecordedRequest> FakeDirectory::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeDirectory::searchTargets() const {
    std::vector<std::string> targets;
    for (const RecordedRequest& r : requests()) {
        if (r.target.rfind("/json/", 0) == 0)
            targets.push_back(r.target);
    }
    return targets;
}

void FakeDirectory::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        serve(fd);
        ::close(fd);
    }
}

void FakeDirectory::serve(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (stopping_ || ::poll(&p, 1, 50) < 0)
            return;
        if (!(p.revents & (POLLIN | POLLHUP)))
            continue;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t sp1 = request.find(' ');
    const std::size_t sp2 = request.find(' ', sp1 + 1);
    RecordedRequest recorded{request.substr(0, sp1), request.substr(sp1 + 1, sp2 - sp1 - 1)};

    DirectoryAnswer response;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded);
        if (auto it = answers_.find(recorded.target); it != answers_.end())
            response = it->second;
        else if (recorded.target.rfind("/json/", 0) == 0)
            response =
                haveDefault_ ? defaultSearch_ : DirectoryAnswer{200, "application/json", "[]"};
        else if (recorded.target == "/")
            response = DirectoryAnswer{200, "text/html", "<html>directory</html>"};
        else
            response = DirectoryAnswer{404, "text/html", "<html>not found</html>"};
    }
    if (response.stall) {
        // Silent until the client gives up or the server stops.
        while (!stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0)
                return;
        }
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       reason(response.status) + "\r\nContent-Type: " + response.contentType +
                       "\r\nContent-Length: " + std::to_string(response.body.size()) +
                       "\r\nConnection: close\r\n\r\n";
    sendAll(fd, recorded.method == "HEAD" ? head : head + response.body);
}

int closedPort() {
    int port = 0;
    int fd = listenOn(port);
    ::close(fd); // nothing listens there any more
    return port;
}

} // namespace tr::test

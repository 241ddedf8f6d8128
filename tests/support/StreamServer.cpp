#include "support/StreamServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

namespace tr::test {
namespace {

using Clock = std::chrono::steady_clock;

// The body as it goes on the wire: audio with a metadata block after every metaInt bytes.
class BodyGenerator {
public:
    explicit BodyGenerator(const StreamResponse& r) : r_(r), nextMetaAt_(r.metaInt) {}

    bool finished() const {
        return pending_.empty() && (r_.body.empty() || (!r_.repeat && audio_ >= r_.body.size()));
    }

    std::string next(std::size_t max) {
        std::string out;
        while (out.size() < max && !finished()) {
            if (!pending_.empty()) {
                const std::size_t n = std::min(max - out.size(), pending_.size());
                out.append(pending_, 0, n);
                pending_.erase(0, n);
                continue;
            }
            if (r_.metaInt > 0 && audio_ == nextMetaAt_) {
                pending_ = metaBlock();
                nextMetaAt_ += r_.metaInt;
                continue;
            }
            std::size_t n = max - out.size();
            if (r_.metaInt > 0)
                n = std::min(n, nextMetaAt_ - audio_);
            const std::size_t at = audio_ % r_.body.size();
            n = std::min(n, r_.body.size() - at);
            out.append(r_.body, at, n);
            audio_ += n;
        }
        return out;
    }

private:
    std::string metaBlock() {
        std::string text;
        for (const auto& [offset, t] : r_.titles)
            if (offset <= audio_)
                text = t;
        if (text == lastText_)
            return std::string(1, '\0');
        lastText_ = text;
        const std::size_t blocks = (text.size() + 15) / 16;
        std::string block(1, static_cast<char>(blocks));
        block += text;
        block.resize(1 + blocks * 16, '\0');
        return block;
    }

    const StreamResponse& r_;
    std::size_t audio_ = 0;
    std::size_t nextMetaAt_;
    std::string pending_;
    std::string lastText_;
};

bool sendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string hex(std::size_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%zx", n);
    return text;
}

} // namespace

StreamResponse reply(std::string statusLine, std::vector<std::string> headers, std::string body) {
    StreamResponse r;
    r.statusLine = std::move(statusLine);
    r.headers = std::move(headers);
    r.body = std::move(body);
    return r;
}

StreamResponse redirectTo(const std::string& location, std::string statusLine) {
    return reply(std::move(statusLine), {"Location: " + location});
}

StreamResponse noAnswer() {
    StreamResponse r;
    r.silent = true;
    return r;
}

StreamResponse stationThatOpens(const std::string& name) {
    std::vector<std::string> headers = {"Content-Type: audio/mpeg"};
    if (!name.empty())
        headers.push_back("icy-name:" + name);
    std::string body;
    for (int i = 0; i < 4000; ++i)
        body += "\xFF\xFB\x90\x64";
    return reply("ICY 200 OK", headers, body);
}

StreamServer::StreamServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0) {
        std::perror("StreamServer");
        std::abort();
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

StreamServer::~StreamServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR); // wakes a send() or poll() that blocks
    }
    stopCv_.notify_all();
    acceptThread_.join();
    for (auto& t : connections_)
        t.join();
    ::close(listenFd_);
}

void StreamServer::route(const std::string& path, StreamResponse response) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(response);
}

std::string StreamServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> StreamServer::requestHeaders(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(path);
    return it == requests_.end() ? std::vector<std::string>{} : it->second;
}

int StreamServer::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

std::string StreamServer::lastTarget() const {
    std::lock_guard lock(mutex_);
    return lastTarget_;
}

int StreamServer::openConnections() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(openFds_.size());
}

bool StreamServer::waitOrStop(Clock::duration d) {
    std::unique_lock lock(mutex_);
    return !stopCv_.wait_for(lock, d, [&] { return stopping_; });
}

void StreamServer::acceptLoop() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        openFds_.push_back(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void StreamServer::serve(int fd) {
    auto closeConnection = [&] {
        std::lock_guard lock(mutex_);
        openFds_.remove(fd);
        ::close(fd);
    };
    // The request: up to the empty line.
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            closeConnection();
            return;
        }
        request.append(buf, static_cast<std::size_t>(n));
    }
    std::istringstream lines(request);
    std::string line, method, path;
    std::getline(lines, line);
    std::istringstream(line) >> method >> path;
    std::vector<std::string> headers;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        headers.push_back(line);
    }
    StreamResponse r;
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        lastTarget_ = path;
        if (!routes_.count(path) && path.find('?') != std::string::npos)
            path.erase(path.find('?'));
        requests_[path] = headers;
        ++counts_[path];
        if (auto it = routes_.find(path); it != routes_.end()) {
            r = it->second;
            known = true;
        }
    }
    if (!known) {
        r.statusLine = "HTTP/1.0 404 Not Found";
        r.headers = {"Content-Type: text/plain"};
        r.body = "not found";
    }

    // Holds the connection open until the client leaves or the server stops.
    auto hold = [&] {
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 20);
            if (ready > 0) {
                char buf[256];
                if (::recv(fd, buf, sizeof buf, 0) <= 0)
                    return;
            }
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
    };
    if (r.silent) {
        hold();
        closeConnection();
        return;
    }

    std::string head = r.statusLine + "\r\n";
    for (const auto& h : r.headers)
        head += h + "\r\n";
    if (r.metaInt > 0)
        head += "icy-metaint: " + std::to_string(r.metaInt) + "\r\n";
    if (r.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    if (r.statusLine.rfind("HTTP/1.1", 0) == 0)
        head += "Connection: close\r\n";
    head += "\r\n";
    if (!sendAll(fd, head)) {
        closeConnection();
        return;
    }

    BodyGenerator body(r);
    std::size_t sent = 0;
    const auto start = Clock::now();
    bool alive = true;
    while (alive && !body.finished()) {
        if (sent >= r.stallAfter) {
            hold();
            alive = false;
            break;
        }
        std::size_t n = std::max<std::size_t>(r.writeSize, 1);
        n = std::min(n, r.stallAfter - sent);
        const std::string piece = body.next(n);
        if (r.bytesPerSecond > 0 && sent >= r.burstBytes) {
            const auto due =
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                            static_cast<double>(sent - r.burstBytes) / r.bytesPerSecond));
            const auto now = Clock::now();
            if (due > now && !waitOrStop(due - now))
                break;
        }
        alive = r.chunked ? sendAll(fd, hex(piece.size()) + "\r\n" + piece + "\r\n")
                          : sendAll(fd, piece);
        sent += piece.size();
        std::lock_guard lock(mutex_);
        if (stopping_)
            alive = false;
    }
    if (alive && r.chunked)
        sendAll(fd, "0\r\n\r\n");
    ::shutdown(fd, SHUT_WR);
    // Let the client read to the end before the socket goes.
    if (alive)
        hold();
    closeConnection();
}

std::string encodeSineStream(const std::filesystem::path& file, const std::string& format,
                             double frequency, double seconds) {
    std::string codec;
    if (format == "mp3")
        codec = "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3";
    else if (format == "aac")
        codec = "-c:a aac -b:a 128k -f adts";
    else
        return {};
    std::ostringstream cmd;
    cmd.imbue(std::locale::classic()); // "2.5", also under a decimal-comma locale
    cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        << "\"sine=frequency=" << frequency << ":sample_rate=44100:duration=" << seconds
        << "\" -ac 2 " << codec << " '" << file.string() << "'";
    if (std::system(cmd.str().c_str()) != 0)
        return {};
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace tr::test

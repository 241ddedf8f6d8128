#pragma once
// A small HTTP and ICY server on 127.0.0.1 for the network stream tests: each path answers with
// a scripted response (status line, headers, a body with or without in-band ICY metadata,
// chunked, paced, cut into tiny writes, stalled, or no answer at all).
// Connections are served on threads of their own; destruction closes them all and waits.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tr::test {

struct StreamResponse {
    std::string statusLine = "HTTP/1.0 200 OK";
    std::vector<std::string> headers; // sent as given, e.g. "Content-Type: audio/mpeg"
    std::string body;
    // > 0: sends "icy-metaint: N" and a metadata block after every N body bytes.
    std::size_t metaInt = 0;
    // (body offset, metadata text such as "StreamTitle='A';"): from that offset on, the blocks
    // carry this text. A block is sent in full when its text changed, else as length 0.
    std::vector<std::pair<std::size_t, std::string>> titles;
    bool chunked = false;         // needs an HTTP/1.1 status line; each write is one chunk
    std::size_t writeSize = 4096; // bytes per send() (1: every byte on its own)
    // After this many bytes of the body (metadata included), the connection stays open and
    // silent until the client leaves or the server stops.
    std::size_t stallAfter = static_cast<std::size_t>(-1);
    bool repeat = false;        // sends the body over and over until the client leaves
    double bytesPerSecond = 0;  // pace of the body; 0 = as fast as the client reads
    std::size_t burstBytes = 0; // sent at once before pacing starts
    bool silent = false;        // reads the request and never answers
};

// Shorthands for the common scripts.
StreamResponse reply(std::string statusLine, std::vector<std::string> headers = {},
                     std::string body = {});
StreamResponse redirectTo(const std::string& location,
                          std::string statusLine = "HTTP/1.1 302 Found");
StreamResponse noAnswer();
// A station that only has to open: "ICY 200 OK", audio/mpeg, "icy-name" when `name` is given,
// and 16 KB of bytes that pass for MP3 at the transport level (never decoded).
StreamResponse stationThatOpens(const std::string& name);

class StreamServer {
public:
    StreamServer(); // listens on an ephemeral port
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Replaces what `path` (e.g. "/radio.mp3") answers; unknown paths get a 404. A request whose
    // target has a query ("/v.txt?x=1") and no route of its own takes the route of its path and
    // is recorded under it.
    void route(const std::string& path, StreamResponse response);
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // Header lines of the newest request for `path` (without the request line).
    std::vector<std::string> requestHeaders(const std::string& path) const;
    int requestCount(const std::string& path) const;
    // The newest request's target as sent, query included.
    std::string lastTarget() const;
    // Connections currently open (to see that a client has gone).
    int openConnections() const;

private:
    void acceptLoop();
    void serve(int fd);
    bool waitOrStop(std::chrono::steady_clock::duration d); // false when stopping

    int listenFd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_; // protects everything below
    std::condition_variable stopCv_;
    bool stopping_ = false;
    std::map<std::string, StreamResponse> routes_;
    std::map<std::string, std::vector<std::string>> requests_;
    std::map<std::string, int> counts_;
    std::string lastTarget_;
    std::list<int> openFds_;
    std::list<std::thread> connections_;
    std::thread acceptThread_;
};

// Encodes `seconds` of a `frequency` Hz sine, stereo 44100 Hz at 128 kbit/s, with the ffmpeg
// program into `file`: format "mp3" (no ID3 or Xing header, like a radio stream) or "aac"
// (ADTS). Returns the file's bytes, "" on failure.
std::string encodeSineStream(const std::filesystem::path& file, const std::string& format,
                             double frequency, double seconds);

} // namespace tr::test

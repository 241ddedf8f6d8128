#pragma once
// The transport of one internet radio stream: a thread of its own downloads the response into a
// ring buffer, separating the in-band ICY metadata from the audio, while one reader (the
// stream's decoder) takes the audio out. The request asks for metadata ("Icy-MetaData: 1"),
// accepts "ICY 200 OK" status lines and follows at most 10 redirects.
//
// Threads: construction, waitStarted() and destruction on the owner's thread; read() on one
// reader thread; abort() and the tag getters from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/ByteRing.hpp"

namespace tr::net {

struct NetStreamOptions {
    // Connecting, the response headers and the first audio bytes must all arrive within this.
    std::chrono::milliseconds startTimeout{10000};
    // Once streaming, no byte at all for this long counts as a dropped connection. A shorter
    // gap is a stall: the reader simply gets no data meanwhile.
    std::chrono::milliseconds dropTimeout{30000};
    std::size_t bufferBytes = 256 * 1024;
    std::string userAgent = "Tarrowmere Radio/1.1";
    // When set, the stream aborts as soon as it turns true (the program is exiting): an open
    // waiting on a silent server returns at once instead of at its start timeout.
    const std::atomic<bool>* cancel = nullptr;
};

enum class NetStreamError {
    None,
    Unreachable, // no connection, or the transfer failed before any response
    BadStatus,   // an error status, too many redirects, a status line that is not HTTP or ICY
    NotAudio,    // an HTML page, or a response that ended without a single audio byte
    Timeout,     // did not start within startTimeout
    Aborted,
};

enum class ReadStatus {
    Data,    // `bytes` > 0
    Timeout, // nothing arrived within the wait; more may come
    End,     // the connection ended and every byte has been read
    Aborted,
};

struct ReadResult {
    std::size_t bytes = 0;
    ReadStatus status = ReadStatus::Data;
};

class NetStream {
public:
    // Starts connecting and returns at once.
    explicit NetStream(std::string url, NetStreamOptions options = {});
    // Aborts whatever is going on (connecting, stalled, blocked on a full buffer) and returns
    // within one poll tick of the download thread (~20 ms).
    ~NetStream();
    NetStream(const NetStream&) = delete;
    NetStream& operator=(const NetStream&) = delete;

    // Blocks until the stream streams (true) or has failed (false; see error()). The start
    // timeout is enforced here too, so this never waits much longer than it.
    bool waitStarted();
    NetStreamError error() const;
    std::string errorText() const;

    // For a stream that carries metadata: waits until its first block is in (or the first
    // interval passed without one, the buffer is full, the stream ended, or `deadline`).
    void waitFirstMetadata(std::chrono::steady_clock::time_point deadline);

    // Takes up to `n` audio bytes, waiting at most `wait` for the first of them.
    ReadResult read(char* dst, std::size_t n, std::chrono::milliseconds wait);

    // Stops the download; read() and waitStarted() return at once from then on.
    void abort();

    // The response headers of the final response, each line without its line end: every line
    // including the status line, and the "icy-" lines alone (empty when there are none).
    std::vector<std::string> httpHeaders() const;
    std::vector<std::string> icyHeaders() const;
    // The newest in-band metadata block as sent (bytes, not necessarily UTF-8, zero padding
    // removed), "" before the first one; the serial grows by one with every new block.
    std::string metadata() const;
    std::uint64_t metadataSerial() const;
    std::string contentType() const;
    // "mp3", "aac", "ogg", "flac" from the Content-Type, or "" when it says nothing usable.
    std::string formatHint() const;
    long status() const;
    std::uint64_t audioBytesReceived() const;
    bool ended() const; // the connection is over (bytes may still wait in the buffer)

private:
    enum class Phase { Connecting, Streaming, Ended, Failed };
    struct Transfer;

    void run();
    void fail(NetStreamError error, std::string text);                // takes the lock
    void finish(Phase phase, NetStreamError error, std::string text); // caller must lock
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, long long, long long, long long, long long);
    bool pushAudio(const char* data, std::size_t size);
    bool checkResponse(); // on the first body bytes: status and Content-Type

    const std::string url_;
    const NetStreamOptions options_;
    const std::chrono::steady_clock::time_point startDeadline_;
    std::unique_ptr<Transfer> transfer_; // curl handles; touched by the download thread only,
                                         // except the thread-safe wakeup in abort()

    mutable std::mutex mutex_;           // protects everything below
    std::condition_variable dataReady_;  // reader and waitStarted(): bytes or a phase change
    std::condition_variable spaceReady_; // download thread: room in the ring, or abort
    ByteRing ring_;
    Phase phase_ = Phase::Connecting;
    NetStreamError error_ = NetStreamError::None;
    std::string errorText_;
    bool aborted_ = false;
    std::vector<std::string> httpHeaders_;
    std::vector<std::string> icyHeaders_;
    std::string contentType_;
    long status_ = 0;
    std::size_t metaInterval_ = 0; // 0: no in-band metadata
    std::string metadata_;
    std::uint64_t metadataSerial_ = 0;
    std::uint64_t audioBytes_ = 0;
    std::chrono::steady_clock::time_point lastBytes_;

    std::thread thread_; // last, so that it starts after everything above exists
};

// The format hint for a Content-Type value such as "audio/mpeg" or "audio/aacp; charset=x".
std::string formatHintFor(std::string_view contentType);

} // namespace tr::net

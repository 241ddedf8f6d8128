#include "platform/net/NetStream.hpp"

#include "common/Text.hpp"
#include "platform/net/Curl.hpp"
#include "platform/net/IcyDemuxer.hpp"

#include <algorithm>
#include <optional>

namespace tr::net {
namespace {

using Clock = std::chrono::steady_clock;

// How often the download thread looks at its clocks when nothing arrives. An abort does not
// wait for it: it wakes the thread at once.
constexpr int kPollMs = 50;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && toLowerAscii(text.substr(0, prefix.size())) == prefix;
}

bool isStatusLine(std::string_view line) {
    return startsWithNoCase(line, "http/") || startsWithNoCase(line, "icy ");
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

NetStreamError errorFor(CURLcode code) {
    switch (code) {
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL: // includes a status line that is neither HTTP nor ICY 200
    case CURLE_WEIRD_SERVER_REPLY:
        return NetStreamError::BadStatus;
    case CURLE_OPERATION_TIMEDOUT:
        return NetStreamError::Timeout;
    case CURLE_OK:
        return NetStreamError::NotAudio; // a complete response without audio
    default:
        return NetStreamError::Unreachable;
    }
}

} // namespace

struct NetStream::Transfer {
    CurlEasy easy;
    CURLM* multi = curl_multi_init();
    CurlList requestHeaders;
    CurlList aliases;
    char detail[CURL_ERROR_SIZE] = {};
    bool responseChecked = false;
    bool audioSeen = false; // a first byte that is not white space arrived and was not "<"
    std::optional<IcyDemuxer> demuxer;

    ~Transfer() {
        if (multi) {
            if (easy)
                curl_multi_remove_handle(multi, easy.get());
            curl_multi_cleanup(multi);
        }
    }
};

std::string formatHintFor(std::string_view contentType) {
    std::string type = toLowerAscii(contentType);
    type = trimmed(type.substr(0, type.find(';')));
    if (type == "audio/mpeg" || type == "audio/mp3" || type == "audio/mpeg3" ||
        type == "audio/x-mpeg")
        return "mp3";
    if (type == "audio/aac" || type == "audio/aacp" || type == "audio/x-aac" ||
        type == "audio/adts")
        return "aac";
    if (type == "audio/ogg" || type == "application/ogg" || type == "audio/vorbis" ||
        type == "audio/opus")
        return "ogg";
    if (type == "audio/flac" || type == "audio/x-flac")
        return "flac";
    return {};
}

NetStream::NetStream(std::string url, NetStreamOptions options)
    : url_(std::move(url)), options_(std::move(options)),
      startDeadline_(Clock::now() + options_.startTimeout), transfer_(std::make_unique<Transfer>()),
      ring_(std::max<std::size_t>(options_.bufferBytes, 4096)) {
    thread_ = std::thread([this] { run(); });
}

NetStream::~NetStream() {
    abort();
    if (thread_.joinable())
        thread_.join();
}

void NetStream::abort() {
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
    }
    dataReady_.notify_all();
    spaceReady_.notify_all();
    if (transfer_->multi)
        curl_multi_wakeup(transfer_->multi);
}

void NetStream::finish(Phase phase, NetStreamError error, std::string text) {
    if (phase_ == Phase::Ended || phase_ == Phase::Failed)
        return; // the first reason stays
    phase_ = phase;
    error_ = error;
    errorText_ = std::move(text);
}

void NetStream::fail(NetStreamError error, std::string text) {
    {
        std::lock_guard lock(mutex_);
        finish(Phase::Failed, error, std::move(text));
    }
    dataReady_.notify_all();
}

bool NetStream::waitStarted() {
    std::unique_lock lock(mutex_);
    // The download thread enforces the start timeout itself; the margin covers its poll tick.
    const bool settled = dataReady_.wait_until(lock, startDeadline_ + std::chrono::seconds(1), [&] {
        return phase_ != Phase::Connecting || aborted_;
    });
    if (!settled || (aborted_ && phase_ == Phase::Connecting)) {
        finish(Phase::Failed, settled ? NetStreamError::Aborted : NetStreamError::Timeout,
               settled ? "aborted" : "no audio within the start time");
        lock.unlock();
        abort();
        return false;
    }
    return phase_ != Phase::Failed && audioBytes_ > 0;
}

void NetStream::waitFirstMetadata(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    dataReady_.wait_until(lock, deadline, [&] {
        return metaInterval_ == 0 || metadataSerial_ > 0 || audioBytes_ > metaInterval_ ||
               ring_.space() == 0 || aborted_ || phase_ == Phase::Ended || phase_ == Phase::Failed;
    });
}

NetStreamError NetStream::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::string NetStream::errorText() const {
    std::lock_guard lock(mutex_);
    return errorText_;
}

ReadResult NetStream::read(char* dst, std::size_t n, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    auto ready = [&] {
        return ring_.size() > 0 || aborted_ || phase_ == Phase::Ended || phase_ == Phase::Failed;
    };
    if (wait >= std::chrono::hours(24))
        dataReady_.wait(lock, ready);
    else
        dataReady_.wait_for(lock, wait, ready);
    if (aborted_)
        return {0, ReadStatus::Aborted};
    if (ring_.size() > 0) {
        const std::size_t got = ring_.read(dst, n);
        lock.unlock();
        spaceReady_.notify_one();
        return {got, ReadStatus::Data};
    }
    if (phase_ == Phase::Ended || phase_ == Phase::Failed)
        return {0, ReadStatus::End};
    return {0, ReadStatus::Timeout};
}

std::vector<std::string> NetStream::httpHeaders() const {
    std::lock_guard lock(mutex_);
    return httpHeaders_;
}

std::vector<std::string> NetStream::icyHeaders() const {
    std::lock_guard lock(mutex_);
    return icyHeaders_;
}

std::string NetStream::metadata() const {
    std::lock_guard lock(mutex_);
    return metadata_;
}

std::uint64_t NetStream::metadataSerial() const {
    std::lock_guard lock(mutex_);
    return metadataSerial_;
}

std::string NetStream::contentType() const {
    std::lock_guard lock(mutex_);
    return contentType_;
}

std::string NetStream::formatHint() const {
    return formatHintFor(contentType());
}

long NetStream::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::uint64_t NetStream::audioBytesReceived() const {
    std::lock_guard lock(mutex_);
    return audioBytes_;
}

bool NetStream::ended() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::Ended || phase_ == Phase::Failed;
}

size_t NetStream::onHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<NetStream*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::lock_guard lock(self->mutex_);
    if (isStatusLine(line)) {
        // A new response (after a redirect): only the final one's headers are the stream's.
        self->httpHeaders_.clear();
        self->icyHeaders_.clear();
    }
    if (line.empty())
        return n;
    self->httpHeaders_.push_back(line);
    if (startsWithNoCase(line, "icy-"))
        self->icyHeaders_.push_back(line);
    return n;
}

bool NetStream::checkResponse() {
    Transfer& t = *transfer_;
    long status = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    char* type = nullptr;
    curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_TYPE, &type);
    std::size_t interval = 0;
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        contentType_ = type ? type : "";
        for (const auto& line : httpHeaders_)
            if (startsWithNoCase(line, "icy-metaint:"))
                interval = parseMetaInterval(line.substr(12)).value_or(0);
    }
    if (status < 200 || status >= 300) {
        fail(NetStreamError::BadStatus, "HTTP status " + std::to_string(status));
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        metaInterval_ = interval;
    }
    if (toLowerAscii(contentType()).find("html") != std::string::npos) {
        fail(NetStreamError::NotAudio, "the address answers with a web page");
        return false;
    }
    t.demuxer.emplace(
        interval, [this](const char* d, std::size_t s) { return pushAudio(d, s); },
        [this](std::string text) {
            {
                std::lock_guard lock(mutex_);
                metadata_ = std::move(text);
                ++metadataSerial_;
            }
            dataReady_.notify_all();
        });
    return true;
}

bool NetStream::pushAudio(const char* data, std::size_t size) {
    Transfer& t = *transfer_;
    if (!t.audioSeen) {
        // MP3, AAC, Ogg and FLAC never begin with "<"; a page sent as audio does.
        const char* p = data;
        const char* end = data + size;
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (p != end) {
            if (*p == '<') {
                fail(NetStreamError::NotAudio, "the address answers with a web page");
                return false;
            }
            t.audioSeen = true;
        }
    }
    std::unique_lock lock(mutex_);
    while (size > 0) {
        spaceReady_.wait(lock, [&] { return ring_.space() > 0 || aborted_; });
        if (aborted_)
            return false;
        const std::size_t put = ring_.write(data, size);
        data += put;
        size -= put;
        audioBytes_ += put;
        if (t.audioSeen && phase_ == Phase::Connecting)
            phase_ = Phase::Streaming;
        dataReady_.notify_all();
    }
    lastBytes_ = Clock::now();
    return true;
}

size_t NetStream::onBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<NetStream*>(user);
    Transfer& t = *self->transfer_;
    const size_t n = size * count;
    {
        std::lock_guard lock(self->mutex_);
        self->lastBytes_ = Clock::now();
    }
    if (!t.responseChecked) {
        t.responseChecked = true;
        if (!self->checkResponse())
            return 0;
    }
    return t.demuxer->feed(data, n) ? n : 0;
}

int NetStream::onProgress(void* user, long long, long long, long long, long long) {
    auto* self = static_cast<NetStream*>(user);
    std::lock_guard lock(self->mutex_);
    if (self->options_.cancel && self->options_.cancel->load())
        self->aborted_ = true;
    return self->aborted_ ? 1 : 0;
}

void NetStream::run() {
    Transfer& t = *transfer_;
    if (!t.easy || !t.multi) {
        fail(NetStreamError::Unreachable, "curl could not be set up");
        return;
    }
    if (!startsWithNoCase(url_, "http://") && !startsWithNoCase(url_, "https://")) {
        fail(NetStreamError::Unreachable, "not an http or https address");
        return;
    }
    t.requestHeaders.append("Icy-MetaData: 1");
    t.aliases.append("ICY 200 OK");
    t.aliases.append("ICY 200");
    auto& easy = t.easy;
    easy.set(CURLOPT_URL, url_.c_str());
    easy.set(CURLOPT_FOLLOWLOCATION, 1L);
    easy.set(CURLOPT_MAXREDIRS, 10L);
    easy.set(CURLOPT_PROTOCOLS_STR, "http,https"); // station addresses are outside input
    easy.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    easy.set(CURLOPT_HTTPHEADER, t.requestHeaders.get());
    easy.set(CURLOPT_HTTP200ALIASES, t.aliases.get());
    easy.set(CURLOPT_FAILONERROR, 1L);
    easy.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.startTimeout.count()));
    easy.set(CURLOPT_NOSIGNAL, 1L);
    easy.set(CURLOPT_TCP_KEEPALIVE, 1L);
    easy.set(CURLOPT_USERAGENT, options_.userAgent.c_str());
    easy.set(CURLOPT_ERRORBUFFER, t.detail);
    easy.set(CURLOPT_HEADERFUNCTION, &NetStream::onHeader);
    easy.set(CURLOPT_HEADERDATA, this);
    easy.set(CURLOPT_WRITEFUNCTION, &NetStream::onBody);
    easy.set(CURLOPT_WRITEDATA, this);
    easy.set(CURLOPT_NOPROGRESS, 0L);
    easy.set(CURLOPT_XFERINFOFUNCTION, &NetStream::onProgress);
    easy.set(CURLOPT_XFERINFODATA, this);
#if LIBCURL_VERSION_NUM >= 0x075700
    easy.set(CURLOPT_QUICK_EXIT, 1L); // an abort must not wait for a name lookup to finish
#endif
    curl_multi_add_handle(t.multi, easy.get());

    bool done = false;
    CURLcode result = CURLE_OK;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (aborted_)
                break;
            const auto now = Clock::now();
            if (phase_ == Phase::Connecting && now >= startDeadline_) {
                finish(Phase::Failed, NetStreamError::Timeout, "no audio within the start time");
                break;
            }
            if (phase_ == Phase::Streaming && now - lastBytes_ >= options_.dropTimeout) {
                finish(Phase::Ended, NetStreamError::None, "no data for too long");
                break;
            }
            if (phase_ == Phase::Failed)
                break;
            if (options_.cancel && options_.cancel->load())
                aborted_ = true; // the program is exiting
            if (aborted_)
                break;
        }
        int running = 0;
        if (curl_multi_perform(t.multi, &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(t.multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                result = msg->data.result;
            }
        }
        if (done)
            break;
        curl_multi_poll(t.multi, nullptr, 0, kPollMs, nullptr);
    }

    {
        std::lock_guard lock(mutex_);
        const bool started = phase_ == Phase::Streaming;
        if (aborted_)
            finish(started ? Phase::Ended : Phase::Failed, NetStreamError::Aborted, "aborted");
        else if (started)
            finish(Phase::Ended, NetStreamError::None,
                   result == CURLE_OK ? "the server closed the stream"
                                      : curlErrorText(result, t.detail));
        else if (done)
            finish(Phase::Failed, errorFor(result),
                   result == CURLE_OK ? "the response holds no audio"
                                      : curlErrorText(result, t.detail));
        else
            finish(Phase::Failed, NetStreamError::Unreachable, "the transfer stopped");
    }
    dataReady_.notify_all();
}

} // namespace tr::net

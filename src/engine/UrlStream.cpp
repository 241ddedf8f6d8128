#include "engine/UrlStream.hpp"

#include "engine/ByteSource.hpp"
#include "engine/EngineInternal.hpp"
#include "engine/decoders/FfmpegDecoder.hpp"
#include "platform/net/NetStream.hpp"

#include <atomic>

namespace tr::engine {
namespace {

using Clock = std::chrono::steady_clock;

thread_local std::string lastErrorText;

// The decoder's view of the download. While the decoder opens, reads give up at the start
// deadline, so that opening never blocks longer than the start timeout; afterwards they wait
// for as long as the stream stalls (the channel plays silence meanwhile) until abort.
class NetByteSource final : public ByteSource {
public:
    NetByteSource(std::shared_ptr<net::NetStream> stream, Clock::time_point openDeadline)
        : stream_(std::move(stream)), openDeadline_(openDeadline) {}

    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t n) override {
        if (done_ != 0)
            return done_ == 1 ? End : Abort;
        for (;;) {
            auto wait = std::chrono::milliseconds(std::chrono::hours(1000));
            if (opening_.load()) {
                const auto now = Clock::now();
                if (now >= openDeadline_) {
                    timedOut_ = true;
                    return finish(Abort);
                }
                wait = std::chrono::ceil<std::chrono::milliseconds>(openDeadline_ - now);
            }
            const net::ReadResult r = stream_->read(reinterpret_cast<char*>(buffer), n, wait);
            switch (r.status) {
            case net::ReadStatus::Data:
                return static_cast<std::ptrdiff_t>(r.bytes);
            case net::ReadStatus::End:
                return finish(End);
            case net::ReadStatus::Aborted:
                return finish(Abort);
            case net::ReadStatus::Timeout:
                break;
            }
        }
    }

    std::string formatHint() const override { return stream_->formatHint(); }
    void cancel() override { stream_->abort(); }

    void opened() { opening_.store(false); }
    bool timedOut() const { return timedOut_; }

private:
    std::ptrdiff_t finish(std::ptrdiff_t result) {
        done_ = result == End ? 1 : 2;
        return result;
    }

    std::shared_ptr<net::NetStream> stream_;
    const Clock::time_point openDeadline_;
    std::atomic<bool> opening_{true};
    int done_ = 0; // 1 after End, 2 after Abort; reader thread only
    bool timedOut_ = false;
};

// Lives with the channel (its attachment), for the tag reads.
struct UrlStreamInfo {
    std::shared_ptr<net::NetStream> stream;
};

Handle failWith(EngineError error, std::string text) {
    lastErrorText = std::move(text);
    setLastError(error);
    return 0;
}

} // namespace

Handle createUrlStream(AudioEngine& engine, const std::string& url,
                       const UrlStreamOptions& options) {
    lastErrorText.clear();
    const auto deadline = Clock::now() + options.startTimeout;
    net::NetStreamOptions netOptions;
    netOptions.startTimeout = options.startTimeout;
    netOptions.cancel = options.cancel;
    if (options.mode == UrlStreamMode::Probe)
        netOptions.bufferBytes = 64 * 1024;
    auto stream = std::make_shared<net::NetStream>(url, netOptions);
    if (!stream->waitStarted()) {
        const auto error = stream->error() == net::NetStreamError::NotAudio ? EngineError::Format
                                                                            : EngineError::FileOpen;
        return failWith(error, stream->errorText());
    }

    auto source = std::make_unique<NetByteSource>(stream, deadline);
    NetByteSource* sourceView = source.get(); // owned by the decoder from here on
    EngineError error = EngineError::Ok;
    std::unique_ptr<Decoder> decoder = openFfmpegSource(std::move(source), error);
    if (!decoder) {
        // The source went with the failed decoder; the stream tells what happened.
        if (stream->error() != net::NetStreamError::None && !stream->errorText().empty())
            return failWith(EngineError::FileOpen, stream->errorText());
        if (Clock::now() >= deadline)
            return failWith(EngineError::FileOpen, "no audio within the start time");
        return failWith(EngineError::Format,
                        "the stream does not decode as " + (stream->formatHint().empty()
                                                                ? std::string("audio")
                                                                : stream->formatHint()));
    }
    sourceView->opened();
    if (options.mode == UrlStreamMode::Probe)
        stream->waitFirstMetadata(deadline); // so that the caller reads the title too

    auto info = std::make_shared<UrlStreamInfo>();
    info->stream = stream;
    // A live stream has no start to go back to: the loop flag is not passed on.
    const Handle handle = createChannelFromDecoder(engine, std::move(decoder), false, info);
    if (handle == 0)
        lastErrorText = "the engine refused the stream";
    return handle;
}

std::string lastUrlStreamError() {
    return lastErrorText;
}

std::optional<UrlStreamTags> urlStreamTags(const AudioEngine& engine, Handle stream) {
    // Only createUrlStream() gives a network channel an attachment, and it is always this type.
    std::shared_ptr<void> attachment = channelAttachment(engine, stream);
    if (!attachment || engine.streamKind(stream) != StreamKind::Network) {
        setLastError(EngineError::BadHandle);
        return std::nullopt;
    }
    const auto& net = *static_cast<UrlStreamInfo*>(attachment.get())->stream;
    UrlStreamTags tags;
    tags.icyHeaders = net.icyHeaders();
    tags.httpHeaders = net.httpHeaders();
    tags.metadataSerial = net.metadataSerial();
    if (tags.metadataSerial > 0)
        tags.metadata = net.metadata();
    tags.contentType = net.contentType();
    setLastError(EngineError::Ok);
    return tags;
}

} // namespace tr::engine

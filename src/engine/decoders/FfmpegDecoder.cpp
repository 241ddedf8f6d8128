#include "engine/decoders/FfmpegDecoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace tr::engine {
namespace {

// Demuxers a local or network audio stream may use. Keeps playlists, concatenation lists and
// image/video demuxers (which can open further files or addresses) out of reach of a file's
// content.
constexpr const char* kFormatWhitelist = "mp3,mov,flac,aac,wav,ogg,matroska,asf,aiff,w64";

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

class FfmpegDecoder final : public Decoder {
public:
    ~FfmpegDecoder() override {
        if (fmt_)
            avformat_close_input(&fmt_);
        if (avio_) {
            av_freep(&avio_->buffer);
            avio_context_free(&avio_);
        }
        av_channel_layout_uninit(&inLayout_);
    }

    EngineError openFile(const std::string& path) {
        // "file:" keeps a name like "concat:a|b" or "http://…" from naming another protocol.
        std::string url = "file:" + path;
        return openCommon(url.c_str(), nullptr, "file");
    }

    EngineError openSource(std::unique_ptr<ByteSource> source) {
        source_ = std::move(source);
        constexpr int kBufferSize = 4096;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        if (!buffer)
            return EngineError::Codec;
        avio_ = avio_alloc_context(buffer, kBufferSize, 0, this, &FfmpegDecoder::readPacket,
                                   nullptr, nullptr);
        if (!avio_) {
            av_free(buffer);
            return EngineError::Codec;
        }
        avio_->seekable = 0;
        const AVInputFormat* format = nullptr;
        std::string hint = source_->formatHint();
        if (!hint.empty())
            format = av_find_input_format(hint.c_str());
        seekable_ = false;
        return openCommon(nullptr, format, nullptr);
    }

    std::size_t read(float* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames) {
            std::size_t available = (pendingEnd_ - pendingPos_) / kChannels;
            if (available == 0) {
                pendingEnd_ = pendingPos_ = 0;
                // A frame that fits converts straight into `out`; only the rest waits in
                // pending_.
                direct_ = out + done * kChannels;
                directRoom_ = frames - done;
                directGot_ = 0;
                const bool more = decodeMore();
                done += directGot_;
                direct_ = nullptr;
                if (!more)
                    break;
                continue;
            }
            std::size_t n = std::min(available, frames - done);
            std::memcpy(out + done * kChannels, pending_.data() + pendingPos_,
                        n * kChannels * sizeof(float));
            pendingPos_ += n * kChannels;
            done += n;
        }
        posFrames_ += static_cast<std::int64_t>(done);
        return done;
    }

    bool seek(double seconds) override {
        if (!seekable_ || seconds < 0)
            return false;
        AVStream* st = fmt_->streams[stream_];
        std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        std::int64_t ts = start + av_rescale_q(static_cast<std::int64_t>(seconds * AV_TIME_BASE),
                                               AV_TIME_BASE_Q, st->time_base);
        if (av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            std::int64_t us = static_cast<std::int64_t>(seconds * AV_TIME_BASE);
            if (avformat_seek_file(fmt_, -1, INT64_MIN, us, us, 0) < 0)
                return false;
        }
        avcodec_flush_buffers(codec_.get());
        swr_.reset(); // drops the resampler's delay line; rebuilt on the next frame
        pendingEnd_ = pendingPos_ = 0;
        inputDone_ = false;
        finished_ = false;
        dropUntil_ = seconds;
        posFrames_ = std::llround(seconds * kSampleRate);
        return true;
    }

    double length() const override { return length_; }
    double position() const override { return static_cast<double>(posFrames_) / kSampleRate; }
    StreamKind kind() const override {
        return source_ ? StreamKind::Network : StreamKind::Compressed;
    }
    void cancel() override {
        cancelled_.store(true);
        if (source_)
            source_->cancel();
    }

private:
    static int readPacket(void* opaque, std::uint8_t* buf, int size) {
        auto* self = static_cast<FfmpegDecoder*>(opaque);
        if (self->cancelled_.load())
            return AVERROR_EOF;
        std::ptrdiff_t n = self->source_->read(buf, static_cast<std::size_t>(size));
        if (n <= 0)
            return AVERROR_EOF; // end and abort alike: FFmpeg stops cleanly on EOF
        return static_cast<int>(n);
    }
    static int interrupt(void* opaque) {
        return static_cast<FfmpegDecoder*>(opaque)->cancelled_.load() ? 1 : 0;
    }

    EngineError openCommon(const char* url, const AVInputFormat* format, const char* protocols) {
        fmt_ = avformat_alloc_context();
        if (!fmt_)
            return EngineError::Codec;
        fmt_->interrupt_callback.callback = &FfmpegDecoder::interrupt;
        fmt_->interrupt_callback.opaque = this;
        if (avio_) {
            fmt_->pb = avio_;
            fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "format_whitelist", kFormatWhitelist, 0);
        if (protocols)
            av_dict_set(&opts, "protocol_whitelist", protocols, 0);
        if (avio_)
            av_dict_set(&opts, "max_ts_probe", "1", 0);
        int rc = avformat_open_input(&fmt_, url ? url : "", format, &opts);
        av_dict_free(&opts);
        if (rc < 0) {
            // avformat_open_input frees the context on failure.
            fmt_ = nullptr;
            return rc == AVERROR(ENOENT) || rc == AVERROR(EACCES) ? EngineError::FileOpen
                                                                  : EngineError::Format;
        }
        if (avformat_find_stream_info(fmt_, nullptr) < 0)
            return EngineError::Format;
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec)
            return EngineError::Format;
        AVStream* st = fmt_->streams[stream_];
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), st->codecpar) < 0)
            return EngineError::Codec;
        codec_->thread_count = 1;
        if (avcodec_open2(codec_.get(), codec, nullptr) < 0)
            return EngineError::Codec;
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_)
            return EngineError::Codec;
        for (unsigned i = 0; i < fmt_->nb_streams; ++i)
            if (static_cast<int>(i) != stream_)
                fmt_->streams[i]->discard = AVDISCARD_ALL;

        if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0)
            length_ = static_cast<double>(fmt_->duration) / AV_TIME_BASE;
        else if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            length_ = static_cast<double>(st->duration) * av_q2d(st->time_base);
        if (!avio_)
            seekable_ = fmt_->pb && (fmt_->pb->seekable & AVIO_SEEKABLE_NORMAL);
        // A length estimated from the bit rate (a VBR MP3 without a Xing or VBRI header) can be
        // far off: the true one from the frames themselves, one pass over the packets without
        // decoding them.
        if (!avio_ && seekable_ &&
            av_fmt_ctx_get_duration_estimation_method(fmt_) == AVFMT_DURATION_FROM_BITRATE)
            if (double scanned = scanLength(); scanned > 0)
                length_ = scanned;

        // Something must decode, or the file is not one we can play.
        if (!decodeMore())
            return EngineError::Format;
        return EngineError::Ok;
    }

    // The end of the last packet of the stream, in seconds from its start; then back to the
    // start. -1 when the file cannot be read through.
    double scanLength() {
        AVStream* st = fmt_->streams[stream_];
        const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        std::int64_t end = AV_NOPTS_VALUE;
        while (av_read_frame(fmt_, packet_.get()) >= 0) {
            if (packet_->stream_index == stream_ && packet_->pts != AV_NOPTS_VALUE)
                end = std::max(end == AV_NOPTS_VALUE ? packet_->pts : end,
                               packet_->pts + packet_->duration);
            av_packet_unref(packet_.get());
        }
        if (av_seek_frame(fmt_, stream_, start, AVSEEK_FLAG_BACKWARD) < 0)
            return -1;
        if (end == AV_NOPTS_VALUE || end <= start)
            return -1;
        return static_cast<double>(end - start) * av_q2d(st->time_base);
    }

    // Decodes until at least one frame of output is in pending_ (or written to direct_); false
    // at the end.
    bool decodeMore() {
        if (finished_)
            return false;
        int failures = 0;
        for (;;) {
            int rc = avcodec_receive_frame(codec_.get(), frame_.get());
            if (rc == 0) {
                bool produced = convertFrame();
                av_frame_unref(frame_.get());
                if (produced)
                    return true;
                continue;
            }
            if (rc == AVERROR_EOF) {
                flushResampler();
                finished_ = true;
                return pendingEnd_ > 0 || directGot_ > 0;
            }
            if (rc != AVERROR(EAGAIN)) {
                // A broken frame: skip it, but give up on a stream that only fails.
                if (++failures > 64) {
                    finished_ = true;
                    return false;
                }
            }
            if (inputDone_) {
                // Draining was already requested; the codec should report EOF next.
                if (++failures > 64) {
                    finished_ = true;
                    return false;
                }
                avcodec_send_packet(codec_.get(), nullptr);
                continue;
            }
            if (av_read_frame(fmt_, packet_.get()) < 0) {
                inputDone_ = true;
                avcodec_send_packet(codec_.get(), nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) {
                int sent = avcodec_send_packet(codec_.get(), packet_.get());
                if (sent < 0 && sent != AVERROR(EAGAIN) && ++failures > 1000) {
                    av_packet_unref(packet_.get());
                    finished_ = true;
                    return false;
                }
            }
            av_packet_unref(packet_.get());
        }
    }

    bool ensureResampler(const AVFrame* f) {
        if (swr_ && f->format == inFormat_ && f->sample_rate == inRate_ &&
            av_channel_layout_compare(&f->ch_layout, &inLayout_) == 0)
            return true;
        swr_.reset();
        av_channel_layout_uninit(&inLayout_);
        if (av_channel_layout_copy(&inLayout_, &f->ch_layout) < 0)
            return false;
        if (inLayout_.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout_, inLayout_.nb_channels);
        inFormat_ = f->format;
        inRate_ = f->sample_rate;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* s = nullptr;
        if (swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_FLT, kSampleRate, &inLayout_,
                                static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr) < 0)
            return false;
        swr_.reset(s);
        // A mono file plays at full level on both sides, not 3 dB down.
        if (inLayout_.nb_channels == 1)
            av_opt_set_double(s, "clev", 1.0, 0);
        if (swr_init(s) < 0) {
            swr_.reset();
            return false;
        }
        return true;
    }

    bool convertFrame() {
        AVFrame* f = frame_.get();
        if (f->nb_samples <= 0 || f->sample_rate <= 0 || !ensureResampler(f))
            return false;
        int skip = 0;
        if (dropUntil_ >= 0) {
            std::int64_t pts =
                f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            if (pts != AV_NOPTS_VALUE) {
                AVStream* st = fmt_->streams[stream_];
                std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
                double t = static_cast<double>(pts - start) * av_q2d(st->time_base);
                double end = t + static_cast<double>(f->nb_samples) / f->sample_rate;
                if (end <= dropUntil_)
                    return false; // wholly before the target
                if (t < dropUntil_)
                    skip = static_cast<int>((dropUntil_ - t) * f->sample_rate);
                skip = std::clamp(skip, 0, f->nb_samples);
            }
            dropUntil_ = -1;
        }
        int inSamples = f->nb_samples - skip;
        const std::uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
        auto fmt = static_cast<AVSampleFormat>(f->format);
        int bytes = av_get_bytes_per_sample(fmt);
        bool planar = av_sample_fmt_is_planar(fmt);
        int nplanes = planar ? f->ch_layout.nb_channels : 1;
        if (nplanes > AV_NUM_DATA_POINTERS && !f->extended_data)
            return false;
        std::vector<const std::uint8_t*> extended;
        const std::uint8_t** in = planes;
        if (nplanes > AV_NUM_DATA_POINTERS) {
            extended.resize(static_cast<std::size_t>(nplanes));
            in = extended.data();
        }
        int stride = planar ? bytes : bytes * f->ch_layout.nb_channels;
        for (int p = 0; p < nplanes; ++p)
            in[p] = f->extended_data[p] + static_cast<std::ptrdiff_t>(skip) * stride;
        return appendConverted(in, inSamples);
    }

    bool appendConverted(const std::uint8_t** in, int inSamples) {
        int capacity = swr_get_out_samples(swr_.get(), inSamples);
        if (capacity <= 0)
            return false;
        if (direct_ && pendingEnd_ == 0 &&
            static_cast<std::size_t>(capacity) <= directRoom_ - directGot_) {
            auto* out = reinterpret_cast<std::uint8_t*>(direct_ + directGot_ * kChannels);
            int got = swr_convert(swr_.get(), &out, capacity, in, inSamples);
            directGot_ += static_cast<std::size_t>(std::max(got, 0));
            return got > 0;
        }
        const std::size_t base = pendingEnd_;
        const std::size_t need = base + static_cast<std::size_t>(capacity) * kChannels;
        if (pending_.size() < need)
            pending_.resize(need); // grows only: no clearing of the buffer per frame
        auto* out = reinterpret_cast<std::uint8_t*>(pending_.data() + base);
        int got = swr_convert(swr_.get(), &out, capacity, in, inSamples);
        pendingEnd_ = base + static_cast<std::size_t>(std::max(got, 0)) * kChannels;
        return got > 0;
    }

    void flushResampler() {
        if (swr_)
            appendConverted(nullptr, 0);
    }

    AVFormatContext* fmt_ = nullptr;
    AVIOContext* avio_ = nullptr;
    std::unique_ptr<ByteSource> source_;
    std::unique_ptr<AVCodecContext, CodecFree> codec_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    std::unique_ptr<SwrContext, SwrFree> swr_;
    AVChannelLayout inLayout_{};
    int inFormat_ = -1;
    int inRate_ = 0;
    int stream_ = -1;

    std::vector<float> pending_; // converted frames not yet returned by read(), up to pendingEnd_
    std::size_t pendingPos_ = 0;
    std::size_t pendingEnd_ = 0;
    float* direct_ = nullptr; // during read(): where a frame that fits is converted to
    std::size_t directRoom_ = 0;
    std::size_t directGot_ = 0;
    std::int64_t posFrames_ = 0;
    double length_ = -1;
    double dropUntil_ = -1; // after a seek: source time whose earlier samples are dropped
    bool seekable_ = true;
    bool inputDone_ = false;
    bool finished_ = false;
    std::atomic<bool> cancelled_{false};

public:
    FfmpegDecoder() = default;
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;
};

void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace

std::unique_ptr<Decoder> openFfmpegFile(const std::string& path, EngineError& error) {
    quietLibraries();
    try {
        auto decoder = std::make_unique<FfmpegDecoder>();
        error = decoder->openFile(path);
        if (error != EngineError::Ok)
            return nullptr;
        return decoder;
    } catch (...) {
        error = EngineError::Codec;
        return nullptr;
    }
}

std::unique_ptr<Decoder> openFfmpegSource(std::unique_ptr<ByteSource> source, EngineError& error) {
    quietLibraries();
    if (!source) {
        error = EngineError::Parameter;
        return nullptr;
    }
    try {
        auto decoder = std::make_unique<FfmpegDecoder>();
        error = decoder->openSource(std::move(source));
        if (error != EngineError::Ok)
            return nullptr;
        return decoder;
    } catch (...) {
        error = EngineError::Codec;
        return nullptr;
    }
}

} // namespace tr::engine

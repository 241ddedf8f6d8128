#include "platform/net/IcyDemuxer.hpp"

#include <algorithm>
#include <charconv>

namespace tr::net {

std::optional<std::size_t> parseMetaInterval(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                              value.back() == '\n'))
        value.remove_suffix(1);
    unsigned long long n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty())
        return std::nullopt;
    // Real servers use a few kilobytes; anything past 1 MiB is not an interval we can trust.
    if (n == 0 || n > 1024 * 1024)
        return std::nullopt;
    return static_cast<std::size_t>(n);
}

IcyDemuxer::IcyDemuxer(std::size_t interval, AudioSink audio, MetaSink meta)
    : interval_(interval), audio_(std::move(audio)), meta_(std::move(meta)), left_(interval) {}

bool IcyDemuxer::feed(const char* data, std::size_t size) {
    if (interval_ == 0)
        return audio_(data, size);
    while (size > 0) {
        switch (state_) {
        case State::Audio: {
            const std::size_t n = std::min(left_, size);
            if (!audio_(data, n))
                return false;
            data += n;
            size -= n;
            left_ -= n;
            if (left_ == 0)
                state_ = State::Length;
            break;
        }
        case State::Length:
            left_ = static_cast<unsigned char>(*data) * std::size_t{16};
            ++data;
            --size;
            text_.clear();
            if (left_ == 0) {
                state_ = State::Audio;
                left_ = interval_;
            } else {
                state_ = State::Text;
            }
            break;
        case State::Text: {
            const std::size_t n = std::min(left_, size);
            text_.append(data, n);
            data += n;
            size -= n;
            left_ -= n;
            if (left_ == 0) {
                const auto last = text_.find_last_not_of('\0');
                text_.erase(last == std::string::npos ? 0 : last + 1);
                if (!text_.empty())
                    meta_(std::move(text_));
                text_.clear();
                state_ = State::Audio;
                left_ = interval_;
            }
            break;
        }
        }
    }
    return true;
}

} // namespace tr::net

#include "platform/net/IcyDemuxer.hpp"

#include "common/Text.hpp"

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

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Windows-1252 at 0x80..0x9F; 0 where it defines nothing.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

std::string icyTextToUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        char32_t c = b;
        if (b >= 0x80 && b < 0xA0)
            c = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : 0xFFFD;
        appendUtf8(out, c);
    }
    return out;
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

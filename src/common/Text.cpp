#include "common/Text.hpp"

#include <cstdint>

namespace tr {
namespace {

constexpr char32_t escapeBase = 0x10FF00;

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not valid there.
size_t validSequenceLength(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    size_t n;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

template <typename OnInvalid> std::string convert(std::string_view bytes, OnInvalid onInvalid) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t n = validSequenceLength(bytes, i);
        if (n == 0) {
            onInvalid(out, static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = validSequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string toStoredText(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return convert(bytes,
                   [](std::string& out, unsigned char b) { appendUtf8(out, escapeBase + b); });
}

std::string fromStoredText(std::string_view text) {
    // The escape's UTF-8 form is F4 8F BC/BD/BE/BF xx: look for its lead bytes only.
    if (text.find('\xF4') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (i + 4 <= text.size() && static_cast<unsigned char>(text[i]) == 0xF4 &&
            static_cast<unsigned char>(text[i + 1]) == 0x8F &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            char32_t cp = ((0x04u) << 18) | ((0x0Fu) << 12) |
                          ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            out += static_cast<char>(cp - escapeBase);
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string toDisplayText(std::string_view bytes) {
    return convert(bytes, [](std::string& out, unsigned char) { appendUtf8(out, 0xFFFD); });
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace tr

#include "library/JsonText.hpp"

#include "common/Text.hpp"

#include <charconv>

namespace tr {

void appendJsonString(std::string& out, std::string_view bytes) {
    // Most names are plain printable ASCII: one check, one copy.
    bool plain = true;
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        plain = plain && c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    }
    if (plain) {
        out += '"';
        out.append(bytes);
        out += '"';
        return;
    }
    std::string stored;
    if (!isValidUtf8(bytes)) {
        stored = toStoredText(bytes);
        bytes = stored;
    }
    out += '"';
    const char* run = bytes.data();
    const char* end = bytes.data() + bytes.size();
    for (const char* p = run; p < end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p);
        run = p + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(u, sizeof u);
        }
        }
    }
    out.append(run, end);
    out += '"';
}

void appendInt(std::string& out, int32_t value) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace tr

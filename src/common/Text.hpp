#pragma once
// Text helpers. Everything in memory is UTF-8, except Linux file names, which are bytes that
// need not be valid UTF-8. Stored files must hold valid UTF-8, so such bytes are escaped on the
// way out and restored on the way in.

#include <string>
#include <string_view>

namespace tr {

bool isValidUtf8(std::string_view text);

// Appends the UTF-8 form of one code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

// Valid UTF-8 comes back unchanged. Each byte of an invalid sequence becomes the code point
// U+10FF00 + byte (plane 16 private use), which fromStoredText turns back into the byte.
std::string toStoredText(std::string_view bytes);
std::string fromStoredText(std::string_view text);

// For showing: invalid bytes become U+FFFD.
std::string toDisplayText(std::string_view bytes);

std::string toLowerAscii(std::string_view text);

} // namespace tr

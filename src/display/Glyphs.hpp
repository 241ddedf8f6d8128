#pragma once
// The glyph table of the panel's buttons: codes 0 to 56, each one or two characters.

#include <string>

namespace tr {

inline constexpr int kGlyphCount = 57;

// UTF-8 text of glyph `code`; "?" for a code above 56 (or below 0).
const std::string& glyphText(int code);

} // namespace tr

#pragma once
// The panel's colours: the three colour roles, the named palette, the 18 built-in schemes and
// colors.json.

#include <array>
#include <cstdint>
#include <string>

namespace tr {

struct MusicSettings;

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

struct NamedColor {
    const char* name;
    Rgb rgb;
};

struct ColorScheme {
    const char* name;
    NamedColor background;
    NamedColor display;
    NamedColor text;
};

// The roles, each built from three settings.
struct ColorRoles {
    Rgb background; // bkGrR/G/B: behind everything; markers in bars
    Rgb text;       // textR/G/B: text, glyphs, borders, filled parts of bars, list cell fill
    Rgb display;    // songR/G/B: LCD fill, list cell text, progress fill, round-button faces
};

inline constexpr int kColorSchemeCount = 18;
inline constexpr int kPaletteSize = 29;

const std::array<NamedColor, kPaletteSize>& namedPalette();
const std::array<ColorScheme, kColorSchemeCount>& colorSchemes();

ColorRoles colorRoles(const MusicSettings& settings);

// Copies scheme `index` (0 to 17) into the nine colour settings; other indexes do nothing.
void applyColorScheme(MusicSettings& settings, int index);

// The palette as colors.json holds it: an array, in palette order, of {"name","r","g","b"}.
std::string paletteJsonText();

} // namespace tr

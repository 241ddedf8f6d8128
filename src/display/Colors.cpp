#include "display/Colors.hpp"

#include "app/Settings.hpp"
#include "common/JsonFile.hpp"

namespace tr {
namespace {

constexpr NamedColor Black{"Black", {0, 0, 0}};
constexpr NamedColor White{"White", {255, 255, 255}};
constexpr NamedColor ClassicBlueLCD{"ClassicBlueLCD", {0, 0, 128}};
constexpr NamedColor DarkGreenLCD{"DarkGreenLCD", {0, 128, 0}};
constexpr NamedColor BlueLCD{"BlueLCD", {0, 0, 255}};
constexpr NamedColor GreenLCD{"GreenLCD", {0, 255, 0}};
constexpr NamedColor RedLCD{"RedLCD", {255, 0, 0}};
constexpr NamedColor CyanLCD{"CyanLCD", {0, 255, 255}};
constexpr NamedColor MagentaLCD{"MagentaLCD", {255, 0, 255}};
constexpr NamedColor PurpleLCD{"PurpleLCD", {128, 0, 128}};
constexpr NamedColor AmberLCD{"AmberLCD", {255, 191, 0}};
constexpr NamedColor Leather{"Leather", {139, 69, 19}};
constexpr NamedColor Wood{"Wood", {139, 90, 43}};
constexpr NamedColor Metal{"Metal", {128, 128, 128}};
constexpr NamedColor CarbonFiber{"CarbonFiber", {35, 35, 35}};
constexpr NamedColor BrushedSteel{"Brushed Steel", {192, 192, 192}};
constexpr NamedColor Walnut{"Walnut", {92, 51, 23}};
constexpr NamedColor Mahogany{"Mahogany", {103, 1, 1}};
constexpr NamedColor MidnightBlue{"Midnight Blue", {0, 51, 102}};
constexpr NamedColor RacingRed{"Racing Red", {200, 0, 0}};
constexpr NamedColor ElectricLime{"Electric Lime", {204, 255, 0}};
constexpr NamedColor Tungsten{"Tungsten", {50, 50, 50}};
constexpr NamedColor IceBlue{"Ice Blue", {153, 255, 255}};
constexpr NamedColor Yellow{"Yellow", {255, 255, 0}};
constexpr NamedColor Orange{"Orange", {255, 165, 0}};
constexpr NamedColor Brown{"Brown", {165, 42, 42}};
constexpr NamedColor Gold{"Gold", {255, 215, 0}};
constexpr NamedColor Pink{"Pink", {255, 192, 203}};
constexpr NamedColor Indigo{"Indigo", {75, 0, 130}};
// Two scheme colours that the palette lists under other names.
constexpr NamedColor Green{"Green", {0, 128, 0}};
constexpr NamedColor Blue{"Blue", {0, 0, 255}};
constexpr NamedColor Cyan{"Cyan", {0, 255, 255}};

constexpr std::array<NamedColor, kPaletteSize> kPalette = {
    Black,        White,     ClassicBlueLCD, DarkGreenLCD, BlueLCD,  GreenLCD,
    RedLCD,       CyanLCD,   MagentaLCD,     PurpleLCD,    AmberLCD, Leather,
    Wood,         Metal,     CarbonFiber,    BrushedSteel, Walnut,   Mahogany,
    MidnightBlue, RacingRed, ElectricLime,   Tungsten,     IceBlue,  Yellow,
    Orange,       Brown,     Gold,           Pink,         Indigo};

constexpr std::array<ColorScheme, kColorSchemeCount> kSchemes = {{
    {"Classic", CarbonFiber, Black, White},
    {"Classic Blue", Black, ClassicBlueLCD, White},
    {"Midnight", Black, CarbonFiber, Black},
    {"Full Moon", Black, White, MidnightBlue},
    {"Modern", Leather, GreenLCD, Black},
    {"Retro", Brown, RedLCD, Yellow},
    {"Futuristic", Metal, CyanLCD, Black},
    {"Elegant", Wood, MagentaLCD, White},
    {"Neon", Black, MagentaLCD, Cyan},
    {"Sunset", Orange, RedLCD, Yellow},
    {"Nature", Green, GreenLCD, Brown},
    {"Ocean", Blue, CyanLCD, White},
    {"Candy", Pink, MagentaLCD, Yellow},
    {"Steampunk", Leather, AmberLCD, MidnightBlue},
    {"Electric Night", MidnightBlue, ElectricLime, White},
    {"Rustic Charm", Walnut, AmberLCD, Mahogany},
    {"Ice Planet", Tungsten, IceBlue, White},
    {"Royal Velvet", Mahogany, PurpleLCD, Gold},
}};

Rgb rgbOf(int r, int g, int b) {
    auto c = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return Rgb{c(r), c(g), c(b)};
}

} // namespace

const std::array<NamedColor, kPaletteSize>& namedPalette() {
    return kPalette;
}
const std::array<ColorScheme, kColorSchemeCount>& colorSchemes() {
    return kSchemes;
}

ColorRoles colorRoles(const MusicSettings& s) {
    return ColorRoles{rgbOf(s.bkGrR, s.bkGrG, s.bkGrB), rgbOf(s.textR, s.textG, s.textB),
                      rgbOf(s.songR, s.songG, s.songB)};
}

void applyColorScheme(MusicSettings& s, int index) {
    if (index < 0 || index >= kColorSchemeCount)
        return;
    const ColorScheme& scheme = kSchemes[static_cast<size_t>(index)];
    s.bkGrR = scheme.background.rgb.r;
    s.bkGrG = scheme.background.rgb.g;
    s.bkGrB = scheme.background.rgb.b;
    s.songR = scheme.display.rgb.r;
    s.songG = scheme.display.rgb.g;
    s.songB = scheme.display.rgb.b;
    s.textR = scheme.text.rgb.r;
    s.textG = scheme.text.rgb.g;
    s.textB = scheme.text.rgb.b;
}

std::string paletteJsonText() {
    Json list = Json::array();
    for (const NamedColor& c : kPalette)
        list.push_back({{"name", c.name}, {"r", c.rgb.r}, {"g", c.rgb.g}, {"b", c.rgb.b}});
    return dumpJson(list);
}

} // namespace tr

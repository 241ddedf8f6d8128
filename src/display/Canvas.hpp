#pragma once
// What the panel draws on: a surface of pixels with a handful of operations. The program's
// backend paints with Qt into a back buffer (src/ui/QtCanvas); tests may use their own.
// All coordinates here are pixels; the design grid lives in PanelPainter.

#include "display/Colors.hpp"
#include "display/Design.hpp"

#include <string_view>
#include <vector>

namespace tr {

struct Bitmap;

// The four faces the panel names; a backend maps each to installed font families.
enum class FontFace {
    Text,   // "Arial": every line of text
    Glyph,  // "Arial Unicode MS": glyph buttons, with colour fallbacks
    Symbol, // "Segoe UI Symbol": the monochrome glyph variant and the heart badges
    Ui,     // "Segoe UI": the percentage of progress bars
};

struct FontSpec {
    FontFace face = FontFace::Text;
    int pixelHeight = 12; // the cell height of one line
    bool bold = false;
    bool operator==(const FontSpec&) const = default;
};

namespace textflag {
inline constexpr int Left = 0;
inline constexpr int Center = 1;
inline constexpr int Right = 2;
inline constexpr int AlignMask = 3;
inline constexpr int VCenter = 4;    // centred vertically (else from the top)
inline constexpr int SingleLine = 8; // no wrapping
} // namespace textflag

struct PointF {
    float x = 0;
    float y = 0;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;

    // The whole surface in `color`, then `texture` (when given and alpha > 0) tiled from the
    // top-left corner with constant alpha (0 to 255).
    virtual void fillBackground(Rgb color, const Bitmap* texture, int alpha) = 0;
    virtual void fillRect(PixelRect r, Rgb color) = 0;
    // An outline drawn inside `r`.
    virtual void strokeRect(PixelRect r, Rgb color, int width) = 0;
    // Anti-aliased rounded rectangle with the given corner diameter, filled and outlined.
    virtual void roundedRect(PixelRect r, float cornerDiameter, Rgb fill, Rgb border,
                             float borderWidth) = 0;
    // `texture` tiled over `r` from its top-left corner with constant alpha, clipped to the
    // rounded outline (a plain rectangle for diameter 0).
    virtual void tileTexture(PixelRect r, float cornerDiameter, const Bitmap& texture,
                             int alpha) = 0;
    virtual void fillEllipse(PixelRect r, Rgb color) = 0;
    virtual void polyline(const std::vector<PointF>& points, Rgb color, float width) = 0;
    virtual void fillPolygon(const std::vector<PointF>& points, Rgb color) = 0;
    // Text on a transparent background; wrapped at word breaks unless SingleLine is given.
    virtual void drawText(PixelRect r, std::string_view text, FontSpec font, Rgb color,
                          int flags) = 0;
    // Width in pixels of `text` on one line.
    virtual int textWidth(std::string_view text, FontSpec font) = 0;
};

} // namespace tr

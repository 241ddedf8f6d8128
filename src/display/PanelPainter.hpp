#pragma once
// The panel's drawing primitives. Positions and sizes are design units unless a parameter says
// pixels; each is scaled by the frame's Scale (x by scaleX, y by scaleY, fonts by scaleMin).

#include "display/Canvas.hpp"
#include "display/DisplayState.hpp"

#include <string>
#include <vector>

namespace tr {

struct TextCellStyle {
    float fontSize = 12;
    float borderWidth = 1; // design units; a non-zero outline is at least 1 pixel
    bool bold = false;
    int textureAlpha = 0;
    int align = textflag::Center;
    bool verticalCentre = true;
    Rgb border;
    Rgb text;
    Rgb fill;
    bool filled = true;
    float leftPad = 2;
    float topPad = 0;
    float rightPad = 2;
};

class PanelPainter {
public:
    // `displayTexture` may be null or empty: panels are then plain.
    PanelPainter(Canvas& canvas, Scale scale, ColorRoles colors, const Bitmap* displayTexture,
                 int textureAlphaSetting);

    Canvas& canvas() { return canvas_; }
    const Scale& scale() const { return scale_; }
    const ColorRoles& colors() const { return colors_; }
    int textureAlphaSetting() const { return textureAlpha_; }

    // `borderWidth` in pixels.
    void drawLcdPanel(float x, float y, float w, float h, float cornerRadius, Rgb border,
                      float borderWidth, Rgb fill, int textureAlpha);
    void drawTextPanel(float x, float y, float w, float h, float fontSize, bool bold, Rgb border,
                       Rgb text, Rgb fill, const std::string& line);
    PixelRect drawTextCell(float x, float y, float w, float h, const TextCellStyle& style,
                           const std::string& line);
    // `align` is a textflag value; SingleLine turns wrapping off.
    void drawText(float x, float y, float w, float h, float fontSize, float borderWidth, bool bold,
                  int align, bool verticalCentre, Rgb border, Rgb text, const std::string& line);
    // The glyph of `code` centred in `r` (pixels) at `pixelSize`.
    PixelRect drawGlyph(PixelRect r, int pixelSize, Rgb color, int code,
                        FontFace face = FontFace::Glyph);
    // A glyph of design size `size` whose square (size x scaleMin pixels) starts at (x, y).
    PixelRect drawGlyphAt(float x, float y, float size, Rgb color, int code,
                          FontFace face = FontFace::Glyph);
    // Centre in design units, diameter and ring width in pixels. Returns the inner disc's square.
    PixelRect drawRoundButton(float cx, float cy, float diameter, Rgb face, Rgb ring, int code,
                              float ringWidth);
    PixelRect drawHeartBadge(float x, float y, Rgb color, int count);
    PixelRect drawMixBar(float y, Rgb empty, Rgb filled, double fraction);
    void drawProgressBar(float x, float y, float w, float h, double fraction, Rgb done, Rgb rest,
                         Rgb text);
    void drawTick(PixelRect r, Rgb color);
    void drawPlayMarker(PixelRect r, Rgb color);
    std::vector<BreadcrumbItem> drawBreadcrumb(const std::string& text, float x, float y,
                                               float width);
    std::vector<BreadcrumbItem> drawPathLine(const std::string& text);

    // The largest pixel height from `startPixels` down to 1 at which `text` fits `maxWidth`.
    int fitFont(const std::string& text, FontSpec font, int maxWidth);

private:
    Canvas& canvas_;
    Scale scale_;
    ColorRoles colors_;
    const Bitmap* texture_;
    int textureAlpha_;
};

// The breadcrumb's items: split at every ">", trimmed, empty pieces dropped; with more than one
// item the first gets " >" appended.
std::vector<std::string> splitBreadcrumb(const std::string& text);

} // namespace tr

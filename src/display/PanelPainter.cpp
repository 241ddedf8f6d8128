#include "display/PanelPainter.hpp"

#include "display/Glyphs.hpp"

#include <algorithm>
#include <cstdio>

namespace tr {
namespace {

// A fraction that is not a number counts as 0.
float clamp01(double v) {
    return static_cast<float>(v > 0 ? (v < 1 ? v : 1) : 0);
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

} // namespace

std::vector<std::string> splitBreadcrumb(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('>', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = trim(text.substr(start, end - start));
        if (!piece.empty())
            items.push_back(std::move(piece));
        start = end + 1;
    }
    if (items.size() > 1)
        items.front() += " >";
    return items;
}

PanelPainter::PanelPainter(Canvas& canvas, Scale scale, ColorRoles colors,
                           const Bitmap* displayTexture, int textureAlphaSetting)
    : canvas_(canvas), scale_(scale), colors_(colors),
      texture_(displayTexture && !displayTexture->empty() ? displayTexture : nullptr),
      textureAlpha_(textureAlphaSetting) {}

int PanelPainter::fitFont(const std::string& text, FontSpec font, int maxWidth) {
    if (font.pixelHeight < 1)
        font.pixelHeight = 1;
    int width = canvas_.textWidth(text, font);
    if (width <= maxWidth || font.pixelHeight == 1)
        return font.pixelHeight;
    // Text width grows about linearly with the size: jump close to the answer, then step down
    // by one as the plain shrinking loop would.
    const int start = font.pixelHeight;
    int guess = static_cast<int>(static_cast<long long>(start) * std::max(maxWidth, 0) / width) + 2;
    font.pixelHeight = std::clamp(guess, 1, start - 1);
    while (font.pixelHeight > 1 && canvas_.textWidth(text, font) > maxWidth)
        --font.pixelHeight;
    return font.pixelHeight;
}

void PanelPainter::drawLcdPanel(float x, float y, float w, float h, float cornerRadius, Rgb border,
                                float borderWidth, Rgb fill, int textureAlpha) {
    PixelRect r = scale_.rect(x, y, w, h);
    float diameter = 2.0f * std::min(cornerRadius * scale_.min(), r.h / 2.0f);
    canvas_.roundedRect(r, diameter, fill, border, borderWidth);
    if (textureAlpha != 0 && texture_)
        canvas_.tileTexture(r, diameter, *texture_, std::clamp(textureAlpha, 0, 255));
}

void PanelPainter::drawTextPanel(float x, float y, float w, float h, float fontSize, bool bold,
                                 Rgb border, Rgb text, Rgb fill, const std::string& line) {
    drawLcdPanel(x, y, w, h, 15, border, std::max(1.0f, scale_.min()), fill, textureAlpha_);
    PixelRect r = scale_.rect(x, y, w, h);
    // Keep the text clear of the rounded ends.
    const int inset = std::min(scale_.font(15), r.h / 2) / 2 + 2;
    PixelRect inner{r.x + inset, r.y, r.w - 2 * inset, r.h};
    FontSpec font{FontFace::Text, scale_.font(fontSize), bold};
    font.pixelHeight = fitFont(line, font, inner.w);
    canvas_.drawText(inner, line, font, text,
                     textflag::Center | textflag::VCenter | textflag::SingleLine);
}

PixelRect PanelPainter::drawTextCell(float x, float y, float w, float h, const TextCellStyle& s,
                                     const std::string& line) {
    PixelRect r = scale_.rect(x, y, w, h);
    if (s.filled)
        canvas_.fillRect(r, s.fill);
    if (s.textureAlpha != 0 && texture_)
        canvas_.tileTexture(r, 0, *texture_, std::clamp(s.textureAlpha, 0, 255));
    const int left = scale_.px(s.leftPad), right = scale_.px(s.rightPad), top = scale_.py(s.topPad);
    PixelRect inner{r.x + left, r.y + top, r.w - left - right, r.h - top};
    FontSpec font{FontFace::Text, scale_.font(s.fontSize), s.bold};
    font.pixelHeight = fitFont(line, font, inner.w);
    canvas_.drawText(inner, line, font, s.text,
                     s.align | textflag::SingleLine | (s.verticalCentre ? textflag::VCenter : 0));
    if (s.borderWidth != 0)
        canvas_.strokeRect(r, s.border, std::max(1, scale_.px(s.borderWidth)));
    return r;
}

void PanelPainter::drawText(float x, float y, float w, float h, float fontSize, float borderWidth,
                            bool bold, int align, bool verticalCentre, Rgb border, Rgb text,
                            const std::string& line) {
    PixelRect r = scale_.rect(x, y, w, h);
    FontSpec font{FontFace::Text, scale_.font(fontSize), bold};
    canvas_.drawText(r, line, font, text, align | (verticalCentre ? textflag::VCenter : 0));
    if (borderWidth != 0)
        canvas_.strokeRect(r, border, std::max(1, scale_.px(borderWidth)));
}

PixelRect PanelPainter::drawGlyph(PixelRect r, int pixelSize, Rgb color, int code, FontFace face) {
    canvas_.drawText(r, glyphText(code), FontSpec{face, std::max(1, pixelSize), false}, color,
                     textflag::Center | textflag::VCenter | textflag::SingleLine);
    return r;
}

PixelRect PanelPainter::drawGlyphAt(float x, float y, float size, Rgb color, int code,
                                    FontFace face) {
    const int side = scale_.font(size);
    return drawGlyph(PixelRect{scale_.px(x), scale_.py(y), side, side}, side, color, code, face);
}

PixelRect PanelPainter::drawRoundButton(float cx, float cy, float diameter, Rgb face, Rgb ring,
                                        int code, float ringWidth) {
    const int d = static_cast<int>(diameter);
    const int x = scale_.px(cx), y = scale_.py(cy);
    PixelRect outer{x - d / 2, y - d / 2, d, d};
    canvas_.roundedRect(outer, static_cast<float>(d), face, ring, ringWidth);
    const int inner = d * 3 / 4;
    PixelRect disc{x - inner / 2, y - inner / 2, inner, inner};
    canvas_.fillEllipse(disc, ring);
    drawGlyph(disc, inner * 9 / 10, face, code);
    return disc;
}

PixelRect PanelPainter::drawHeartBadge(float x, float y, Rgb color, int count) {
    const int size = scale_.font(20);
    FontSpec heart{FontFace::Symbol, size, false};
    const int px = scale_.px(x), py = scale_.py(y);
    if (count < 1) {
        const std::string empty = "\u2661";
        PixelRect r{px, py, canvas_.textWidth(empty, heart), size};
        canvas_.drawText(r, empty, heart, color, textflag::Left | textflag::SingleLine);
        return r;
    }
    const std::string full = "\u2665";
    const std::string digits = std::to_string(count);
    FontSpec small{FontFace::Symbol, std::max(1, static_cast<int>(size * 0.65f)), false};
    const int hw = canvas_.textWidth(full, heart);
    const int dw = canvas_.textWidth(digits, small);
    canvas_.drawText(PixelRect{px, py, hw, size}, full, heart, color,
                     textflag::Left | textflag::SingleLine);
    canvas_.drawText(PixelRect{px + hw, py, dw, size}, digits, small, color,
                     textflag::Left | textflag::VCenter | textflag::SingleLine);
    return PixelRect{px, py, hw + dw, size};
}

PixelRect PanelPainter::drawMixBar(float y, Rgb empty, Rgb filled, double fraction) {
    PixelRect r = scale_.rect(170, y, 300, 8);
    canvas_.fillRect(r, empty);
    PixelRect done = r;
    done.w = static_cast<int>(r.w * clamp01(fraction));
    if (done.w > 0)
        canvas_.fillRect(done, filled);
    return r;
}

void PanelPainter::drawProgressBar(float x, float y, float w, float h, double fraction, Rgb done,
                                   Rgb rest, Rgb text) {
    PixelRect r = scale_.rect(x, y, w, h);
    canvas_.fillRect(r, rest);
    PixelRect d = r;
    d.w = static_cast<int>(r.w * clamp01(fraction));
    if (d.w > 0)
        canvas_.fillRect(d, done);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.0f%%", clamp01(fraction) * 100.0);
    FontSpec font{FontFace::Ui, std::max(1, static_cast<int>(r.h * 1.25f)), false};
    const int tw = canvas_.textWidth(buf, font);
    canvas_.drawText(PixelRect{r.x + r.w + 2, r.y - r.h / 4, tw + 2, font.pixelHeight}, buf, font,
                     text, textflag::Left | textflag::VCenter | textflag::SingleLine);
}

void PanelPainter::drawTick(PixelRect r, Rgb color) {
    const float x = static_cast<float>(r.x), y = static_cast<float>(r.y);
    const float w = static_cast<float>(r.w), h = static_cast<float>(r.h);
    canvas_.polyline({{x + w * 0.15f, y + h * 0.55f},
                      {x + w * 0.4f, y + h * 0.8f},
                      {x + w * 0.85f, y + h * 0.2f}},
                     color, 2.0f);
}

void PanelPainter::drawPlayMarker(PixelRect r, Rgb color) {
    const float x = static_cast<float>(r.x), y = static_cast<float>(r.y);
    const float w = static_cast<float>(r.w), h = static_cast<float>(r.h);
    canvas_.fillPolygon({{x, y}, {x + w, y + h / 2}, {x, y + h}}, color);
}

std::vector<BreadcrumbItem> PanelPainter::drawBreadcrumb(const std::string& text, float x, float y,
                                                         float width) {
    std::vector<BreadcrumbItem> placed;
    std::vector<std::string> items = splitBreadcrumb(text);
    if (items.empty())
        return placed;
    const FontSpec itemFont{FontFace::Text, scale_.font(11), true};
    FontSpec firstFont = itemFont;
    const int firstLimit = scale_.px(width - 20);
    while (canvas_.textWidth(items[0], firstFont) > firstLimit && firstFont.pixelHeight >= 9)
        --firstFont.pixelHeight;

    const int left = scale_.px(x);
    const int right = scale_.px(x + width);
    const int lineHeight = scale_.py(10);
    int lineTop = scale_.py(y);
    int line = 0;
    int cursor = left;
    const int textFlags = textflag::SingleLine | textflag::VCenter;
    for (size_t i = 0; i < items.size() && placed.size() < 15; ++i) {
        if (i == 0) {
            PixelRect r{cursor, lineTop, canvas_.textWidth(items[0], firstFont), lineHeight};
            canvas_.drawText(r, items[0], firstFont, colors_.text, textflag::Left | textFlags);
            placed.push_back({items[0], r});
            cursor = r.x + r.w + 5;
            continue;
        }
        const int w = canvas_.textWidth(items[i], itemFont) + scale_.px(20);
        if (cursor + w > right) {
            if (line == 2)
                break; // a fourth line is never started
            ++line;
            lineTop += lineHeight + 3;
            cursor = left;
        }
        PixelRect r{cursor, lineTop + 1, w, lineHeight};
        float diameter = 2.0f * std::min(15 * scale_.min(), r.h / 2.0f);
        canvas_.roundedRect(r, diameter, colors_.display, colors_.text, scale_.y);
        if (textureAlpha_ != 0 && texture_)
            canvas_.tileTexture(r, diameter, *texture_, std::clamp(textureAlpha_, 0, 255));
        canvas_.drawText(r, items[i], itemFont, colors_.text, textflag::Center | textFlags);
        placed.push_back({items[i], r});
        cursor = r.x + r.w + 5;
    }
    return placed;
}

std::vector<BreadcrumbItem> PanelPainter::drawPathLine(const std::string& text) {
    FontSpec font{FontFace::Text, std::max(1, static_cast<int>(8 * scale_.y)), false};
    const int limit = scale_.px(465 - 20);
    while (canvas_.textWidth(text, font) > limit && font.pixelHeight >= 9)
        --font.pixelHeight;
    PixelRect r{scale_.px(9), scale_.py(14), canvas_.textWidth(text, font) + scale_.px(20),
                scale_.py(11)};
    float diameter = 2.0f * std::min(15 * scale_.min(), r.h / 2.0f);
    canvas_.roundedRect(r, diameter, colors_.display, colors_.text, std::max(1.0f, scale_.y));
    canvas_.drawText(r, text, font, colors_.text,
                     textflag::Center | textflag::VCenter | textflag::SingleLine);
    return {BreadcrumbItem{text, r}};
}

} // namespace tr

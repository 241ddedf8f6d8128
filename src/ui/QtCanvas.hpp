#pragma once
// The panel's canvas over QPainter, drawing on an image or on the widget during its paint.
//
// Fonts, texture images and the textured background are kept between frames (keyed by size,
// colour and texture), so a frame allocates nothing big.

#include "display/Canvas.hpp"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStaticText>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace tr {

// What the canvas keeps between frames. One per panel.
class QtCanvasCache {
public:
    const QFont& font(FontSpec spec);
    const QFontMetrics& metrics(FontSpec spec);
    const QImage& texture(const Bitmap& bitmap);
    // One period of the background layer: the texture blended over the colour, to be tiled from
    // the target's origin (a null pixmap when the background is the plain colour). A period
    // instead of a layer of the window's size: it repeats exactly, and it takes the texture's
    // few kilobytes instead of megabytes.
    const QPixmap& backgroundTile(Rgb color, const Bitmap* texture, int alpha);

    // `texture` tiled over a w x h rounded rectangle with constant alpha, ready to blend. Large
    // rectangles are drawn from `fadedTexture` and `tileCorners` instead (the same pixels).
    const QImage& tile(QSize size, float cornerDiameter, const Bitmap& texture, int alpha);
    // The texture with the constant alpha of `tile` applied, to be tiled from the rectangle's
    // corner: the inside of a textured rectangle, away from its rounded corners.
    const QPixmap& fadedTexture(const Bitmap& texture, int alpha);
    // The four corner squares, `side` pixels wide, of `tile(size, ...)`: top left, top right,
    // bottom left, bottom right.
    const std::array<QImage, 4>& tileCorners(QSize size, int side, float cornerDiameter,
                                             const Bitmap& texture, int alpha);

    // An anti-aliased rounded rectangle, filled and outlined, ready to blend. Large rectangles
    // are drawn from `panelPieces` instead (the same pixels).
    const QImage& panel(QSize size, float cornerDiameter, Rgb fill, Rgb border, float borderWidth);
    // The same shape drawn (2 margin + 1) pixels square, `margin` being wide enough for a corner
    // and its anti-aliasing: its corners are those of the shape at any size, its middle row and
    // column repeat along the straight edges, and its centre pixel is the inside. A panel of any
    // size costs this small image instead of a layer of its own size.
    const QImage& panelPieces(int margin, float cornerDiameter, Rgb fill, Rgb border,
                              float borderWidth);

    // Laid-out text, kept while the same text is drawn again (most of a frame repeats the last).
    const QStaticText& text(std::string_view text, FontSpec spec, int wrapWidth, int flags);
    int textWidth(std::string_view text, FontSpec spec);

    // The families each face resolves to, in fallback order.
    static QStringList families(FontFace face);

private:
    using FontKey = std::tuple<int, int, bool>;
    struct FontEntry {
        QFont font;
        std::unique_ptr<QFontMetrics> metrics;
    };
    FontEntry& entry(FontSpec spec);

    std::map<FontKey, FontEntry> fonts_;
    std::map<uint64_t, QImage> textures_;
    std::map<std::tuple<int, int, int, uint64_t, int>, QImage> tiles_;
    std::map<std::tuple<uint64_t, int>, QPixmap> fadedTextures_;
    std::map<std::tuple<int, int, int, int, uint64_t, int>, std::array<QImage, 4>> tileCorners_;
    std::map<std::tuple<int, int, uint32_t, uint32_t, int>, QImage> panelPieces_;
    std::map<std::tuple<int, int, int, uint32_t, uint32_t, int>, QImage> panels_;
    std::unordered_map<std::string, QStaticText> texts_;
    std::unordered_map<std::string, int> widths_;
    std::string key_; // reused for look-ups
    QPixmap backgroundTile_;
    std::tuple<uint32_t, uint64_t, int> backgroundKey_{0, 0, -1};
};

// Where Canvas::drawText puts a text: the laid-out text (null when nothing is drawn), the
// top-left corner of its layout and whether it is clipped to its rectangle.
struct TextPlacement {
    const QStaticText* text = nullptr;
    QPointF at;
    bool clipped = false;
};
TextPlacement placeText(QtCanvasCache& cache, PixelRect r, std::string_view text, FontSpec font,
                        int flags);

class QtCanvas final : public Canvas {
public:
    // With a clip region, only pixels inside it are touched (the rest of the buffer keeps the
    // last frame); the frame's logic and its control slots are the same either way.
    QtCanvas(QPaintDevice& target, QtCanvasCache& cache, const QRegion& clip = QRegion());

    int width() const override { return area_.width(); }
    int height() const override { return area_.height(); }
    void fillBackground(Rgb color, const Bitmap* texture, int alpha) override;
    void fillRect(PixelRect r, Rgb color) override;
    void strokeRect(PixelRect r, Rgb color, int width) override;
    void roundedRect(PixelRect r, float cornerDiameter, Rgb fill, Rgb border,
                     float borderWidth) override;
    void tileTexture(PixelRect r, float cornerDiameter, const Bitmap& texture, int alpha) override;
    void fillEllipse(PixelRect r, Rgb color) override;
    void polyline(const std::vector<PointF>& points, Rgb color, float width) override;
    void fillPolygon(const std::vector<PointF>& points, Rgb color) override;
    void drawText(PixelRect r, std::string_view text, FontSpec font, Rgb color, int flags) override;
    int textWidth(std::string_view text, FontSpec font) override;

private:
    QRect area_; // the target's whole surface
    QtCanvasCache& cache_;
    QPainter painter_;
};

} // namespace tr

#pragma once
// One panel frame kept as the canvas operations it made, each with the pixels it can touch.
// Comparing two records tells which pixels the newer frame may change before any is painted:
// most timer ticks move the progress strip by a few pixels and change a digit or two, so the
// panel paints those and the window's backing store keeps the rest.
//
// User-interface thread only.

#include "display/Canvas.hpp"

#include <QPointF>
#include <QRegion>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <string>
#include <vector>

namespace tr {

class QtCanvasCache;

class FrameRecord final : public Canvas {
public:
    // Text widths and text layouts come from `cache`, as the Qt canvas would measure them.
    explicit FrameRecord(QtCanvasCache& cache) : cache_(&cache) {}

    // Empties the record for a frame of `size` pixels (storage is kept for the next frame).
    void start(QSize size);

    // Paints the recorded operations that reach into `region`, in order, on a target clipped
    // to it (the others would set no pixel). The textures the operations name must still be
    // the ones they were recorded with: replay a record in the frame that made it.
    void replay(Canvas& target, const QRegion& region) const;

    // The pixels that painting this record could set differently from painting `before`:
    // the places of the operations that differ (old and new), or the whole surface when the
    // two records do not match operation for operation. A solid rectangle that only moved its
    // edges gives the pixels it gained or lost; a line of text whose width is unchanged gives
    // the span of the characters that changed (a clock ticking a digit, a level figure).
    QRegion changedSince(const FrameRecord& before) const;

    int width() const override { return size_.width(); }
    int height() const override { return size_.height(); }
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
    enum class Kind : uint8_t {
        Background,
        FillRect,
        StrokeRect,
        RoundedRect,
        Tile,
        Ellipse,
        Polyline,
        Polygon,
        Text
    };
    struct Op {
        Kind kind = Kind::FillRect;
        PixelRect r;
        Rgb a, b;
        float f = 0, g = 0; // corner diameter, border or line width
        int i = 0;          // alpha, stroke width or text flags
        FontSpec font;
        // The texture is named by its serial (and size) for comparing; the pointer serves the
        // replay in the same frame only.
        const Bitmap* bitmap = nullptr;
        uint64_t serial = 0;
        int bitmapW = 0, bitmapH = 0;
        std::string text;
        std::vector<PointF> points;
        QRect bounds; // every pixel the operation can touch
        // Text: where its layout goes and its size (an empty size: nothing is drawn).
        QPointF at;
        QSizeF laid;
        bool clipped = false;
        // Text: the x of each character boundary on one line from its start, by byte offset
        // (the last is the line's advance); measured when first compared, once per text.
        mutable std::vector<qreal> xs;
        bool drawsLike(const Op& o) const;
    };
    // The pixels `now` may set differently from `then`, the operation in its place before.
    QRegion changedPixels(const Op& now, const Op& then) const;
    // For two lines of text of one width, differing only in their characters: the spans the
    // differing characters cover in either (empty when that cannot be told).
    QRegion changedText(const Op& now, const Op& then) const;
    const std::vector<qreal>& boundaries(const Op& text) const;
    Op& add(Kind kind);
    void setBitmap(Op& op, const Bitmap* texture);

    QtCanvasCache* cache_;
    QSize size_;
    std::vector<Op> ops_; // the first count_ are this frame's
    size_t count_ = 0;
};

} // namespace tr

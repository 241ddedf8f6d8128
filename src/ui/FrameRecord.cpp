#include "ui/FrameRecord.hpp"

#include "display/Bitmap.hpp"
#include "ui/QtCanvas.hpp"

#include <algorithm>
#include <cmath>

namespace tr {
namespace {

QRect qr(PixelRect r) {
    return QRect(r.x, r.y, r.w, r.h);
}

QRect pointBounds(const std::vector<PointF>& points, float margin) {
    if (points.empty())
        return QRect();
    float l = points[0].x, r = l, t = points[0].y, b = t;
    for (const PointF& p : points) {
        l = std::min(l, p.x), r = std::max(r, p.x);
        t = std::min(t, p.y), b = std::max(b, p.y);
    }
    const int m = static_cast<int>(std::ceil(margin));
    return QRect(QPoint(static_cast<int>(std::floor(l)) - m, static_cast<int>(std::floor(t)) - m),
                 QPoint(static_cast<int>(std::ceil(r)) + m, static_cast<int>(std::ceil(b)) + m));
}

bool samePoints(const std::vector<PointF>& a, const std::vector<PointF>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](PointF p, PointF q) { return p.x == q.x && p.y == q.y; });
}

} // namespace

bool FrameRecord::Op::drawsLike(const Op& o) const {
    return kind == o.kind && r == o.r && a == o.a && b == o.b && f == o.f && g == o.g && i == o.i &&
           font == o.font && serial == o.serial && bitmapW == o.bitmapW && bitmapH == o.bitmapH &&
           (bitmap == nullptr) == (o.bitmap == nullptr) && text == o.text &&
           samePoints(points, o.points);
}

void FrameRecord::start(QSize size) {
    size_ = size;
    count_ = 0;
}

FrameRecord::Op& FrameRecord::add(Kind kind) {
    if (count_ == ops_.size())
        ops_.emplace_back();
    Op& op = ops_[count_++];
    op.kind = kind;
    op.r = PixelRect{};
    op.a = op.b = Rgb{};
    op.f = op.g = 0;
    op.i = 0;
    op.font = FontSpec{};
    op.bitmap = nullptr;
    op.serial = 0;
    op.bitmapW = op.bitmapH = 0;
    op.text.clear();
    op.points.clear();
    op.bounds = QRect();
    return op;
}

void FrameRecord::setBitmap(Op& op, const Bitmap* texture) {
    op.bitmap = texture;
    if (texture) {
        op.serial = texture->serial;
        op.bitmapW = texture->width;
        op.bitmapH = texture->height;
    }
}

void FrameRecord::fillBackground(Rgb color, const Bitmap* texture, int alpha) {
    Op& op = add(Kind::Background);
    op.a = color;
    op.i = alpha;
    setBitmap(op, texture);
    op.bounds = QRect(QPoint(0, 0), size_);
}

void FrameRecord::fillRect(PixelRect r, Rgb color) {
    Op& op = add(Kind::FillRect);
    op.r = r;
    op.a = color;
    op.bounds = qr(r);
}

void FrameRecord::strokeRect(PixelRect r, Rgb color, int width) {
    Op& op = add(Kind::StrokeRect);
    op.r = r;
    op.a = color;
    op.i = width;
    op.bounds = qr(r);
}

void FrameRecord::roundedRect(PixelRect r, float cornerDiameter, Rgb fill, Rgb border,
                              float borderWidth) {
    Op& op = add(Kind::RoundedRect);
    op.r = r;
    op.f = cornerDiameter;
    op.a = fill;
    op.b = border;
    op.g = borderWidth;
    op.bounds = qr(r);
}

void FrameRecord::tileTexture(PixelRect r, float cornerDiameter, const Bitmap& texture, int alpha) {
    Op& op = add(Kind::Tile);
    op.r = r;
    op.f = cornerDiameter;
    op.i = alpha;
    setBitmap(op, &texture);
    op.bounds = qr(r);
}

void FrameRecord::fillEllipse(PixelRect r, Rgb color) {
    Op& op = add(Kind::Ellipse);
    op.r = r;
    op.a = color;
    op.bounds = qr(r).adjusted(-1, -1, 1, 1); // anti-aliased edge
}

void FrameRecord::polyline(const std::vector<PointF>& points, Rgb color, float width) {
    Op& op = add(Kind::Polyline);
    op.points = points;
    op.a = color;
    op.g = width;
    op.bounds = pointBounds(points, width / 2 + 2); // round caps and joins, anti-aliased
}

void FrameRecord::fillPolygon(const std::vector<PointF>& points, Rgb color) {
    Op& op = add(Kind::Polygon);
    op.points = points;
    op.a = color;
    op.bounds = pointBounds(points, 2);
}

void FrameRecord::drawText(PixelRect r, std::string_view text, FontSpec font, Rgb color,
                           int flags) {
    Op& op = add(Kind::Text);
    op.r = r;
    op.text.assign(text);
    op.font = font;
    op.a = color;
    op.i = flags;
    const TextPlacement t = placeText(*cache_, r, text, font, flags);
    if (!t.text)
        return;
    QRectF box(t.at, t.text->size());
    if (!(flags & textflag::SingleLine)) // wrapped lines are aligned inside the rectangle
        box.setRight(std::max(box.right(), static_cast<qreal>(r.x + r.w)));
    // Glyphs may reach past their advance and line box (overhangs, fallback fonts): a margin
    // of half a line on every side.
    const int m = font.pixelHeight / 2 + 2;
    op.bounds = box.toAlignedRect().adjusted(-m, -m, m, m);
    if (t.clipped)
        op.bounds &= qr(r);
}

int FrameRecord::textWidth(std::string_view text, FontSpec font) {
    return cache_->textWidth(text, font);
}

void FrameRecord::replay(Canvas& target, const QRegion& region) const {
    for (size_t n = 0; n < count_; ++n) {
        const Op& op = ops_[n];
        if (!region.intersects(op.bounds))
            continue;
        switch (op.kind) {
        case Kind::Background:
            target.fillBackground(op.a, op.bitmap, op.i);
            break;
        case Kind::FillRect:
            target.fillRect(op.r, op.a);
            break;
        case Kind::StrokeRect:
            target.strokeRect(op.r, op.a, op.i);
            break;
        case Kind::RoundedRect:
            target.roundedRect(op.r, op.f, op.a, op.b, op.g);
            break;
        case Kind::Tile:
            target.tileTexture(op.r, op.f, *op.bitmap, op.i);
            break;
        case Kind::Ellipse:
            target.fillEllipse(op.r, op.a);
            break;
        case Kind::Polyline:
            target.polyline(op.points, op.a, op.g);
            break;
        case Kind::Polygon:
            target.fillPolygon(op.points, op.a);
            break;
        case Kind::Text:
            target.drawText(op.r, op.text, op.font, op.a, op.i);
            break;
        }
    }
}

QRegion FrameRecord::changedSince(const FrameRecord& before) const {
    const QRect all(QPoint(0, 0), size_);
    if (before.size_ != size_ || before.count_ != count_)
        return all;
    QRegion changed;
    for (size_t n = 0; n < count_; ++n) {
        const Op& now = ops_[n];
        const Op& then = before.ops_[n];
        if (!now.drawsLike(then)) {
            changed += now.bounds & all;
            changed += then.bounds & all;
        }
    }
    return changed;
}

} // namespace tr

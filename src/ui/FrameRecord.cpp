#include "ui/FrameRecord.hpp"

#include "display/Bitmap.hpp"
#include "ui/QtCanvas.hpp"

#include <QTextLayout>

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
    op.at = QPointF();
    op.laid = QSizeF();
    op.clipped = false;
    op.xs.clear();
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
    op.at = t.at;
    op.laid = t.text->size();
    op.clipped = t.clipped;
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
        if (!now.drawsLike(then))
            changed += changedPixels(now, then) & all;
    }
    return changed;
}

QRegion FrameRecord::changedPixels(const Op& now, const Op& then) const {
    // A solid rectangle covers exactly its pixels: where old and new overlap it sets the same
    // ones (a progress strip growing by a few pixels).
    if (now.kind == Kind::FillRect && then.kind == Kind::FillRect && now.a == then.a)
        return QRegion(now.bounds).xored(then.bounds);
    if (now.kind == Kind::Text && then.kind == Kind::Text) {
        const QRegion spans = changedText(now, then);
        if (!spans.isEmpty())
            return spans;
    }
    return QRegion(now.bounds) + then.bounds;
}

namespace {

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offsets into UTF-8 text: the start of the character before the one at `at`, and the end
// of the character after the one ending at `at` (a changed character can change the kerning,
// and so the advance, of its neighbours).
size_t characterBefore(const std::string& s, size_t at) {
    while (at > 0 && continuation(s[at]))
        --at;
    if (at == 0)
        return 0;
    --at;
    while (at > 0 && continuation(s[at]))
        --at;
    return at;
}

size_t characterAfter(const std::string& s, size_t at) {
    while (at < s.size() && continuation(s[at]))
        ++at;
    if (at == s.size())
        return at;
    ++at;
    while (at < s.size() && continuation(s[at]))
        ++at;
    return at;
}

} // namespace

const std::vector<qreal>& FrameRecord::boundaries(const Op& text) const {
    if (!text.xs.empty())
        return text.xs;
    // Laid out once on one line, as the canvas shapes it: positions in context, kerning and all.
    const std::string& t = text.text;
    const QString q = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    QTextLayout layout(q, cache_->font(text.font));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    text.xs.assign(t.size() + 1, 0);
    if (!line.isValid())
        return text.xs;
    int unit = 0; // UTF-16 index of the character starting at byte b
    for (size_t b = 0; b < t.size(); ++b) {
        if (continuation(t[b]))
            continue;
        text.xs[b] = line.cursorToX(unit);
        unit += (static_cast<unsigned char>(t[b]) >= 0xF0) ? 2 : 1; // outside the BMP: a pair
    }
    text.xs[t.size()] = line.horizontalAdvance();
    return text.xs;
}

QRegion FrameRecord::changedText(const Op& now, const Op& then) const {
    if (now.r != then.r || !(now.font == then.font) || now.a != then.a || now.i != then.i ||
        now.clipped || then.clipped || now.laid.isEmpty() || now.laid != then.laid ||
        now.at != then.at)
        return QRegion();
    // One line only: on more, a change can move a line break and everything after it.
    if (now.laid.height() >= 1.5 * cache_->metrics(now.font).height())
        return QRegion();
    const std::string& a = now.text;
    const std::string& b = then.text;
    const std::vector<qreal>& xa = boundaries(now);
    const std::vector<qreal>& xb = boundaries(then);
    // The laid-out size of wrapped text is its rectangle's width: compare the lines' own.
    const qreal width = xa.back();
    if (width != xb.back())
        return QRegion();
    // The line starts at the same place in both (same rectangle, alignment and width); where
    // exactly depends on whether its trailing spaces count for the alignment, so a span covers
    // both cases.
    size_t trimmed = a.size();
    while (trimmed > 0 && a[trimmed - 1] == ' ')
        --trimmed;
    const qreal box = (now.i & textflag::SingleLine) ? now.laid.width() : now.r.w;
    qreal first = box, last = -box;
    for (qreal line : {width, xa[trimmed]}) {
        qreal offset = 0;
        if ((now.i & textflag::AlignMask) == textflag::Center)
            offset = (box - line) / 2;
        else if ((now.i & textflag::AlignMask) == textflag::Right)
            offset = box - line;
        first = std::min(first, offset);
        last = std::max(last, offset);
    }
    const int m = now.font.pixelHeight / 2 + 2; // overhangs, as for the operation's place
    const QRect band = now.bounds | then.bounds;
    auto span = [&](qreal from, qreal to) {
        const int x0 = static_cast<int>(std::floor(now.at.x() + first + from)) - m;
        const int x1 = static_cast<int>(std::ceil(now.at.x() + last + to)) + m;
        return QRect(QPoint(x0, band.top()), QPoint(x1, band.bottom())) & band;
    };

    // Runs of changed characters that leave everything after them in place (digits of a clock
    // and of a level figure): a span each.
    if (a.size() == b.size()) {
        QRegion spans;
        bool inPlace = true;
        for (size_t i = 0; i < a.size() && inPlace;) {
            if (a[i] == b[i]) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < a.size() && a[j] != b[j])
                ++j;
            const size_t from = characterBefore(a, i), to = characterAfter(a, j);
            inPlace = xa[to] == xb[to];
            spans += span(std::min(xa[from], xb[from]), xa[to]);
            i = to;
        }
        if (inPlace)
            return spans;
    }
    // Otherwise one span, from the first changed character to the last.
    const size_t shorter = std::min(a.size(), b.size());
    size_t prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const size_t from = characterBefore(a, prefix);
    const size_t to = characterAfter(a, a.size() - suffix);
    const size_t toThen = b.size() - (a.size() - to);
    return span(std::min(xa[from], xb[from]), std::max(xa[to], xb[toThen]));
}

} // namespace tr

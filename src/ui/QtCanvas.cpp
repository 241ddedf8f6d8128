#include "ui/QtCanvas.hpp"

#include "display/Bitmap.hpp"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace tr {
namespace {

QColor qc(Rgb c) {
    return QColor(c.r, c.g, c.b);
}
QRect qr(PixelRect r) {
    return QRect(r.x, r.y, r.w, r.h);
}
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The panel gives font sizes as the height of a line (ascent plus descent); Qt sizes fonts by
// their em. Liberation Sans and DejaVu Sans lines are about 1.15 em.
int emPixels(int lineHeight) {
    return std::max(1, static_cast<int>(std::lround(lineHeight / 1.15)));
}

} // namespace

QStringList QtCanvasCache::families(FontFace face) {
    switch (face) {
    case FontFace::Text:
        return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji"),
                QStringLiteral("Symbola")};
    case FontFace::Glyph:
        return {QStringLiteral("Noto Color Emoji"), QStringLiteral("Symbola"),
                QStringLiteral("DejaVu Sans")};
    case FontFace::Symbol:
        return {QStringLiteral("Symbola"), QStringLiteral("DejaVu Sans"),
                QStringLiteral("Noto Color Emoji")};
    case FontFace::Ui:
        return {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    }
    return {};
}

QtCanvasCache::FontEntry& QtCanvasCache::entry(FontSpec spec) {
    FontKey key{static_cast<int>(spec.face), spec.pixelHeight, spec.bold};
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        FontEntry e;
        e.font.setFamilies(families(spec.face));
        e.font.setPixelSize(emPixels(spec.pixelHeight));
        e.font.setBold(spec.bold);
        e.font.setHintingPreference(QFont::PreferNoHinting);
        e.metrics = std::make_unique<QFontMetrics>(e.font);
        it = fonts_.emplace(key, std::move(e)).first;
    }
    return it->second;
}

const QFont& QtCanvasCache::font(FontSpec spec) {
    return entry(spec).font;
}
const QFontMetrics& QtCanvasCache::metrics(FontSpec spec) {
    return *entry(spec).metrics;
}

const QImage& QtCanvasCache::texture(const Bitmap& bitmap) {
    auto it = textures_.find(bitmap.serial);
    if (it == textures_.end()) {
        if (textures_.size() >= 4) // the two slots, and a recent pair
            textures_.clear();
        QImage img(bitmap.width, bitmap.height, QImage::Format_RGB32);
        for (int y = 0; y < bitmap.height; ++y)
            std::copy_n(&bitmap.pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width)],
                        bitmap.width, reinterpret_cast<uint32_t*>(img.scanLine(y)));
        it = textures_.emplace(bitmap.serial, std::move(img)).first;
    }
    return it->second;
}

const QImage& QtCanvasCache::background(QSize size, Rgb color, const Bitmap* texture, int alpha) {
    const bool tiled = texture && !texture->empty() && alpha > 0;
    const uint32_t rgb = static_cast<uint32_t>(color.r) << 16 | color.g << 8 | color.b;
    auto key = std::make_tuple(size.width(), size.height(), rgb, tiled ? texture->serial : 0,
                               tiled ? alpha : 0);
    if (key != backgroundKey_ || background_.isNull()) {
        background_ = QImage(size, QImage::Format_RGB32);
        QPainter p(&background_);
        p.fillRect(background_.rect(), qc(color));
        if (tiled) {
            p.setOpacity(std::min(alpha, 255) / 255.0);
            p.drawTiledPixmap(background_.rect(), QPixmap::fromImage(this->texture(*texture)));
        }
        backgroundKey_ = key;
    }
    return background_;
}

QtCanvas::QtCanvas(QImage& target, QtCanvasCache& cache)
    : target_(target), cache_(cache), painter_(&target) {
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

void QtCanvas::fillBackground(Rgb color, const Bitmap* texture, int alpha) {
    painter_.drawImage(0, 0, cache_.background(target_.size(), color, texture, alpha));
}

void QtCanvas::fillRect(PixelRect r, Rgb color) {
    if (!r.empty())
        painter_.fillRect(qr(r), qc(color));
}

void QtCanvas::strokeRect(PixelRect r, Rgb color, int width) {
    if (r.empty() || width <= 0)
        return;
    const int w = std::min({width, r.w, r.h});
    QColor c = qc(color);
    painter_.fillRect(QRect(r.x, r.y, r.w, w), c);
    painter_.fillRect(QRect(r.x, r.y + r.h - w, r.w, w), c);
    painter_.fillRect(QRect(r.x, r.y, w, r.h), c);
    painter_.fillRect(QRect(r.x + r.w - w, r.y, w, r.h), c);
}

void QtCanvas::roundedRect(PixelRect r, float cornerDiameter, Rgb fill, Rgb border,
                           float borderWidth) {
    if (r.empty())
        return;
    const qreal half = borderWidth / 2.0;
    QRectF rf(r.x + half, r.y + half, r.w - borderWidth, r.h - borderWidth);
    const qreal radius = std::max<qreal>(0, cornerDiameter / 2.0 - half);
    painter_.setBrush(qc(fill));
    if (borderWidth > 0)
        painter_.setPen(QPen(qc(border), borderWidth));
    else
        painter_.setPen(Qt::NoPen);
    painter_.drawRoundedRect(rf, radius, radius);
}

void QtCanvas::tileTexture(PixelRect r, float cornerDiameter, const Bitmap& texture, int alpha) {
    if (r.empty() || texture.empty() || alpha <= 0)
        return;
    QBrush brush(cache_.texture(texture));
    painter_.save();
    painter_.setOpacity(std::min(alpha, 255) / 255.0);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(brush);
    painter_.setBrushOrigin(r.x, r.y);
    const qreal radius = cornerDiameter / 2.0;
    if (radius > 0)
        painter_.drawRoundedRect(QRectF(qr(r)), radius, radius);
    else
        painter_.drawRect(qr(r));
    painter_.restore();
}

void QtCanvas::fillEllipse(PixelRect r, Rgb color) {
    if (r.empty())
        return;
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(qc(color));
    painter_.drawEllipse(qr(r));
}

void QtCanvas::polyline(const std::vector<PointF>& points, Rgb color, float width) {
    QPolygonF poly;
    for (const PointF& p : points)
        poly << QPointF(p.x, p.y);
    painter_.setPen(QPen(qc(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPolyline(poly);
}

void QtCanvas::fillPolygon(const std::vector<PointF>& points, Rgb color) {
    QPolygonF poly;
    for (const PointF& p : points)
        poly << QPointF(p.x, p.y);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(qc(color));
    painter_.drawPolygon(poly);
}

void QtCanvas::drawText(PixelRect r, std::string_view text, FontSpec font, Rgb color, int flags) {
    if (text.empty() || r.w <= 0)
        return;
    int qtFlags = 0;
    switch (flags & textflag::AlignMask) {
    case textflag::Center:
        qtFlags |= Qt::AlignHCenter;
        break;
    case textflag::Right:
        qtFlags |= Qt::AlignRight;
        break;
    default:
        qtFlags |= Qt::AlignLeft;
        break;
    }
    qtFlags |= (flags & textflag::VCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    qtFlags |= (flags & textflag::SingleLine) ? Qt::TextSingleLine : Qt::TextWordWrap;
    painter_.setFont(cache_.font(font));
    painter_.setPen(qc(color));
    painter_.drawText(qr(r), qtFlags, qs(text));
}

int QtCanvas::textWidth(std::string_view text, FontSpec font) {
    return cache_.metrics(font).horizontalAdvance(qs(text));
}

} // namespace tr

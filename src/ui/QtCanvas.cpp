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

namespace {

// Both text caches are cleared when they grow past this: the panel shows a few dozen texts, and
// only the time line and the volume figures change between frames.
constexpr size_t kTextCacheLimit = 1024;

void makeKey(std::string& key, std::string_view text, FontSpec spec, int a, int b) {
    key.assign(text);
    key += '\0';
    key += std::to_string(static_cast<int>(spec.face) * 2 + (spec.bold ? 1 : 0));
    key += ',';
    key += std::to_string(spec.pixelHeight);
    key += ',';
    key += std::to_string(a);
    key += ',';
    key += std::to_string(b);
}

} // namespace

const QImage& QtCanvasCache::tile(QSize size, float cornerDiameter, const Bitmap& bitmap,
                                  int alpha) {
    auto key =
        std::make_tuple(size.width(), size.height(),
                        static_cast<int>(std::lround(cornerDiameter * 4)), bitmap.serial, alpha);
    auto it = tiles_.find(key);
    if (it == tiles_.end()) {
        if (tiles_.size() >= 64) // panels come in a handful of sizes; breadcrumbs add a few
            tiles_.clear();
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setOpacity(std::min(alpha, 255) / 255.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(texture(bitmap)));
        const qreal radius = cornerDiameter / 2.0;
        if (radius > 0)
            p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
        else
            p.drawRect(img.rect());
        p.end();
        it = tiles_.emplace(key, std::move(img)).first;
    }
    return it->second;
}

namespace {

uint32_t packed(Rgb c) {
    return static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b;
}

void paintRoundedRect(QPainter& p, QRectF r, float cornerDiameter, Rgb fill, Rgb border,
                      float borderWidth) {
    const qreal half = borderWidth / 2.0;
    QRectF rf = r.adjusted(half, half, -half, -half);
    const qreal radius = std::max<qreal>(0, cornerDiameter / 2.0 - half);
    p.setBrush(qc(fill));
    if (borderWidth > 0)
        p.setPen(QPen(qc(border), borderWidth));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(rf, radius, radius);
}

} // namespace

const QImage& QtCanvasCache::panel(QSize size, float cornerDiameter, Rgb fill, Rgb border,
                                   float borderWidth) {
    auto key = std::make_tuple(size.width(), size.height(),
                               static_cast<int>(std::lround(cornerDiameter * 4)), packed(fill),
                               packed(border), static_cast<int>(std::lround(borderWidth * 16)));
    auto it = panels_.find(key);
    if (it == panels_.end()) {
        if (panels_.size() >= 64)
            panels_.clear();
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        paintRoundedRect(p, QRectF(0, 0, size.width(), size.height()), cornerDiameter, fill, border,
                         borderWidth);
        p.end();
        it = panels_.emplace(key, std::move(img)).first;
    }
    return it->second;
}

const QPixmap& QtCanvasCache::fadedTexture(const Bitmap& bitmap, int alpha) {
    auto key = std::make_tuple(bitmap.serial, alpha);
    auto it = fadedTextures_.find(key);
    if (it == fadedTextures_.end()) {
        if (fadedTextures_.size() >= 8)
            fadedTextures_.clear();
        const QImage& image = texture(bitmap);
        QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(std::min(alpha, 255) / 255.0);
        p.fillRect(faded.rect(), QBrush(image));
        p.end();
        it = fadedTextures_.emplace(key, QPixmap::fromImage(std::move(faded))).first;
    }
    return it->second;
}

const std::array<QImage, 4>& QtCanvasCache::tileCorners(QSize size, int side, float cornerDiameter,
                                                        const Bitmap& bitmap, int alpha) {
    const int diameter = static_cast<int>(std::lround(cornerDiameter * 4));
    auto key = std::make_tuple(size.width(), size.height(), side, diameter, bitmap.serial, alpha);
    auto it = tileCorners_.find(key);
    if (it == tileCorners_.end()) {
        if (tileCorners_.size() >= 64)
            tileCorners_.clear();
        std::array<QImage, 4> corners;
        const QPoint origins[] = {{0, 0},
                                  {size.width() - side, 0},
                                  {0, size.height() - side},
                                  {size.width() - side, size.height() - side}};
        const qreal radius = cornerDiameter / 2.0;
        for (size_t i = 0; i < corners.size(); ++i) {
            // The whole shape, drawn through a window onto the corner: the outline and the
            // texture's phase are the layer's own.
            QImage& img = corners[i];
            img = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.translate(-origins[i]);
            p.setOpacity(std::min(alpha, 255) / 255.0);
            p.setPen(Qt::NoPen);
            p.setBrush(QBrush(texture(bitmap)));
            p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
        }
        it = tileCorners_.emplace(key, std::move(corners)).first;
    }
    return it->second;
}

const QImage& QtCanvasCache::panelPieces(int margin, float cornerDiameter, Rgb fill, Rgb border,
                                         float borderWidth) {
    auto key =
        std::make_tuple(margin, static_cast<int>(std::lround(cornerDiameter * 4)), packed(fill),
                        packed(border), static_cast<int>(std::lround(borderWidth * 16)));
    auto it = panelPieces_.find(key);
    if (it == panelPieces_.end()) {
        if (panelPieces_.size() >= 64)
            panelPieces_.clear();
        const int side = 2 * margin + 1;
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        paintRoundedRect(p, QRectF(0, 0, side, side), cornerDiameter, fill, border, borderWidth);
        p.end();
        it = panelPieces_.emplace(key, std::move(img)).first;
    }
    return it->second;
}

const QStaticText& QtCanvasCache::text(std::string_view text, FontSpec spec, int wrapWidth,
                                       int flags) {
    makeKey(key_, text, spec, wrapWidth, flags);
    auto it = texts_.find(key_);
    if (it == texts_.end()) {
        if (texts_.size() >= kTextCacheLimit)
            texts_.clear();
        QStaticText st(qs(text));
        st.setTextFormat(Qt::PlainText);
        QTextOption option;
        switch (flags & textflag::AlignMask) {
        case textflag::Center:
            option.setAlignment(Qt::AlignHCenter);
            break;
        case textflag::Right:
            option.setAlignment(Qt::AlignRight);
            break;
        default:
            option.setAlignment(Qt::AlignLeft);
            break;
        }
        if (flags & textflag::SingleLine) {
            option.setWrapMode(QTextOption::NoWrap);
        } else {
            option.setWrapMode(QTextOption::WordWrap);
            st.setTextWidth(wrapWidth);
        }
        st.setTextOption(option);
        st.prepare(QTransform(), font(spec));
        it = texts_.emplace(key_, std::move(st)).first;
    }
    return it->second;
}

int QtCanvasCache::textWidth(std::string_view text, FontSpec spec) {
    makeKey(key_, text, spec, 0, 0);
    auto it = widths_.find(key_);
    if (it == widths_.end()) {
        if (widths_.size() >= kTextCacheLimit)
            widths_.clear();
        it = widths_.emplace(key_, metrics(spec).horizontalAdvance(qs(text))).first;
    }
    return it->second;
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

const QPixmap& QtCanvasCache::backgroundTile(Rgb color, const Bitmap* texture, int alpha) {
    const bool tiled = texture && !texture->empty() && alpha > 0;
    const uint32_t rgb = static_cast<uint32_t>(color.r) << 16 | color.g << 8 | color.b;
    auto key = std::make_tuple(rgb, tiled ? texture->serial : 0, tiled ? alpha : 0);
    if (key != backgroundKey_) {
        backgroundTile_ = QPixmap();
        if (tiled) {
            const QImage& image = this->texture(*texture);
            QImage tile(image.size(), QImage::Format_RGB32);
            QPainter p(&tile);
            p.fillRect(tile.rect(), qc(color));
            p.setOpacity(std::min(alpha, 255) / 255.0);
            p.drawTiledPixmap(tile.rect(), QPixmap::fromImage(image));
            p.end();
            backgroundTile_ = QPixmap::fromImage(std::move(tile));
        }
        backgroundKey_ = key;
    }
    return backgroundTile_;
}

QtCanvas::QtCanvas(QPaintDevice& target, QtCanvasCache& cache, const QRegion& clip)
    : area_(0, 0, target.width(), target.height()), cache_(cache), painter_(&target) {
    if (!clip.isEmpty())
        painter_.setClipRegion(clip);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

void QtCanvas::fillBackground(Rgb color, const Bitmap* texture, int alpha) {
    const QPixmap& tile = cache_.backgroundTile(color, texture, alpha);
    if (tile.isNull())
        painter_.fillRect(area_, qc(color));
    else
        painter_.drawTiledPixmap(area_, tile);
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
    // Anti-aliased outlines are costly to rasterise; the panel's few shapes repeat every frame,
    // so they are drawn from cached pixels.
    const int m = static_cast<int>(std::ceil(std::max(cornerDiameter / 2.0f, borderWidth))) + 2;
    if (r.w < 2 * m + 1 || r.h < 2 * m + 1) {
        painter_.drawImage(
            r.x, r.y, cache_.panel(QSize(r.w, r.h), cornerDiameter, fill, border, borderWidth));
        return;
    }
    const QImage& pieces = cache_.panelPieces(m, cornerDiameter, fill, border, borderWidth);
    const int right = r.x + r.w - m, bottom = r.y + r.h - m; // the far corners
    const int w = r.w - 2 * m, h = r.h - 2 * m;              // between the corners
    painter_.drawImage(QPoint(r.x, r.y), pieces, QRect(0, 0, m, m));
    painter_.drawImage(QPoint(right, r.y), pieces, QRect(m + 1, 0, m, m));
    painter_.drawImage(QPoint(r.x, bottom), pieces, QRect(0, m + 1, m, m));
    painter_.drawImage(QPoint(right, bottom), pieces, QRect(m + 1, m + 1, m, m));
    // The straight edges: one column or row stretched (nearest pixel, so copied exactly).
    painter_.drawImage(QRect(r.x + m, r.y, w, m), pieces, QRect(m, 0, 1, m));
    painter_.drawImage(QRect(r.x + m, bottom, w, m), pieces, QRect(m, m + 1, 1, m));
    painter_.drawImage(QRect(r.x, r.y + m, m, h), pieces, QRect(0, m, m, 1));
    painter_.drawImage(QRect(right, r.y + m, m, h), pieces, QRect(m + 1, m, m, 1));
    painter_.fillRect(QRect(r.x + m, r.y + m, w, h), QColor::fromRgba(pieces.pixel(m, m)));
}

void QtCanvas::tileTexture(PixelRect r, float cornerDiameter, const Bitmap& texture, int alpha) {
    if (r.empty() || texture.empty() || alpha <= 0)
        return;
    // Tiled from the rectangle's own corner. The outline runs on whole pixels except at the
    // rounded corners, so only the corner squares need their own cut of the texture.
    const int side =
        cornerDiameter > 0 ? static_cast<int>(std::ceil(cornerDiameter / 2.0f)) + 1 : 0;
    if (r.w < 2 * side + 1 || r.h < 2 * side + 1) {
        painter_.drawImage(r.x, r.y, cache_.tile(QSize(r.w, r.h), cornerDiameter, texture, alpha));
        return;
    }
    const QPixmap& faded = cache_.fadedTexture(texture, alpha);
    auto fill = [&](QRect area) {
        painter_.drawTiledPixmap(
            area, faded,
            QPoint((area.x() - r.x) % faded.width(), (area.y() - r.y) % faded.height()));
    };
    fill(QRect(r.x + side, r.y, r.w - 2 * side, side));
    fill(QRect(r.x, r.y + side, r.w, r.h - 2 * side));
    fill(QRect(r.x + side, r.y + r.h - side, r.w - 2 * side, side));
    if (side == 0)
        return;
    const std::array<QImage, 4>& corners =
        cache_.tileCorners(QSize(r.w, r.h), side, cornerDiameter, texture, alpha);
    painter_.drawImage(r.x, r.y, corners[0]);
    painter_.drawImage(r.x + r.w - side, r.y, corners[1]);
    painter_.drawImage(r.x, r.y + r.h - side, corners[2]);
    painter_.drawImage(r.x + r.w - side, r.y + r.h - side, corners[3]);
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

TextPlacement placeText(QtCanvasCache& cache, PixelRect r, std::string_view text, FontSpec font,
                        int flags) {
    TextPlacement t;
    if (text.empty() || r.w <= 0)
        return t;
    t.text = &cache.text(text, font, r.w, flags);
    const QSizeF size = t.text->size();
    qreal x = r.x;
    if (flags & textflag::SingleLine) { // wrapped text is aligned inside its own width
        switch (flags & textflag::AlignMask) {
        case textflag::Center:
            x += (r.w - size.width()) / 2;
            break;
        case textflag::Right:
            x += r.w - size.width();
            break;
        default:
            break;
        }
    }
    const qreal y = (flags & textflag::VCenter) ? r.y + (r.h - size.height()) / 2 : r.y;
    t.at = QPointF(x, y);
    // Text is kept inside its rectangle, as a text box would.
    t.clipped = size.width() > r.w + 0.5 || size.height() > r.h + 0.5;
    return t;
}

void QtCanvas::drawText(PixelRect r, std::string_view text, FontSpec font, Rgb color, int flags) {
    const TextPlacement t = placeText(cache_, r, text, font, flags);
    if (!t.text)
        return;
    painter_.setFont(cache_.font(font));
    painter_.setPen(qc(color));
    if (t.clipped) {
        painter_.save();
        painter_.setClipRect(qr(r));
    }
    painter_.drawStaticText(t.at, *t.text);
    if (t.clipped)
        painter_.restore();
}

int QtCanvas::textWidth(std::string_view text, FontSpec font) {
    return cache_.textWidth(text, font);
}

} // namespace tr

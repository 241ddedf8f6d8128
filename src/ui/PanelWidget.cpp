#include "ui/PanelWidget.hpp"

#include "app/App.hpp"
#include "audio/Sequencer.hpp"
#include "display/Controls.hpp"
#include "display/Frame.hpp"
#include "ui/PanelSource.hpp"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>

namespace tr {

PanelWidget::PanelWidget(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel comes from the back buffer
    setMouseTracking(true);
}

QRegion PanelWidget::renderFrame(const QRegion& dirty) {
    QRegion want = dirty;
    if (backBuffer_.size() != size() || backBuffer_.isNull()) {
        backBuffer_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        forgetBackBuffer();
    }
    if (!backBufferValid_ || want.isEmpty()) {
        want = backBuffer_.rect(); // a new buffer is drawn whole
        backBufferValid_ = true;
    }
    return drawFrameOver(backBuffer_, want);
}

QRegion PanelWidget::drawFrameOver(QImage& target, const QRegion& want) {
    collectPanelModel(app_, model_);
    next_.start(backBuffer_.size());
    drawFrame(app_.display, app_.settings, model_, next_,
              Scale{app_.window.scaleX, app_.window.scaleY});
    // The back buffer keeps the pixels of shown_ where coherent_ says so, except where the new
    // frame draws differently. Every operation that draws differently is painted whole, also
    // past `want`: a marked strip that cuts through a changed text or bar would otherwise
    // leave part of its old pixels beside the new ones.
    const QRegion changed = next_.changedSince(shown_);
    const QRegion paint = (want - coherent_) + changed;
    if (!paint.isEmpty()) {
        QtCanvas canvas(target, cache_, paint);
        next_.replay(canvas, paint);
    }
    coherent_ += paint;
    std::swap(shown_, next_);
    return paint;
}

void PanelWidget::forgetBackBuffer() {
    backBufferValid_ = false;
    coherent_ = QRegion();
    current_ = QRegion();
}

void PanelWidget::afterFrame() {
    if (app_.display.timer2001RequestMs > 0) {
        const int ms = app_.display.timer2001RequestMs;
        app_.display.timer2001RequestMs = 0;
        if (onExpiryRequest)
            onExpiryRequest(ms);
    }
    // The end-of-song check belongs to the frame, but a song change may open a message box;
    // run it just after this frame rather than inside a paint.
    if (!songEndCheckQueued_) {
        songEndCheckQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                songEndCheckQueued_ = false;
                if (!app_.stateSaved)
                    checkSongEnd(app_);
            },
            Qt::QueuedConnection);
    }
}

void PanelWidget::requestRepaint(const QRect& r) {
    requested_ += r;
    if (!serveQueued_) {
        serveQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { serveRequests(); }, Qt::QueuedConnection);
    }
}

void PanelWidget::serveRequests() {
    serveQueued_ = false;
    const QRegion requested = requested_ & rect();
    requested_ = QRegion();
    if (app_.stateSaved || requested.isEmpty())
        return;
    if (!backBufferValid_ || backBuffer_.size() != size() || !isVisible()) {
        update(requested); // no whole frame to compare with: paint it all
        return;
    }
    if (scratch_.size() != backBuffer_.size())
        scratch_ = QImage(backBuffer_.size(), QImage::Format_RGB32);
    const QRegion painted = drawFrameOver(scratch_, requested);
    afterFrame();
    for (const QRect& r : painted) {
        int top = -1, bottom = -1, left = r.right() + 1, right = r.left() - 1;
        const size_t bytes = static_cast<size_t>(r.width()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* fresh =
                reinterpret_cast<const uint32_t*>(scratch_.constScanLine(y)) + r.left();
            auto* shown = reinterpret_cast<uint32_t*>(backBuffer_.scanLine(y)) + r.left();
            if (std::memcmp(fresh, shown, bytes) == 0)
                continue;
            if (top < 0)
                top = y;
            bottom = y;
            int a = 0, b = r.width() - 1;
            while (fresh[a] == shown[a])
                ++a;
            while (fresh[b] == shown[b])
                --b;
            left = std::min(left, r.left() + a);
            right = std::max(right, r.left() + b);
            std::memcpy(shown, fresh, bytes);
        }
        if (top >= 0) {
            const QRect changed(QPoint(left, top), QPoint(right, bottom));
            current_ += changed;
            update(changed);
        }
    }
}

void PanelWidget::paintEvent(QPaintEvent* event) {
    if (app_.stateSaved)
        return; // shutting down: the back buffer is gone
    const QRegion region = event->region();
    const QRegion stale = region - current_;
    current_ -= region;
    if (!stale.isEmpty()) {
        // What the frame changed beyond this paint's region goes to the screen next.
        const QRegion beyond = renderFrame(stale) - region;
        afterFrame();
        if (!beyond.isEmpty()) {
            current_ += beyond;
            update(beyond);
        }
    }
    {
        // Only the invalidated strips, not their bounding box.
        QPainter screen(this);
        for (const QRect& r : region)
            screen.drawImage(r, backBuffer_, r);
    }
}

void PanelWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    app_.window.clientWidth = width();
    app_.window.clientHeight = height();
    app_.window.scaleX = static_cast<float>(width()) / 500.0f;
    app_.window.scaleY = static_cast<float>(height()) / 155.0f;
    // A new back buffer of the new size; the old one is released.
    backBuffer_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    forgetBackBuffer();
}

void PanelWidget::mouseMoveEvent(QMouseEvent* event) {
    if (onMouseMove)
        onMouseMove(event->globalPosition().toPoint(), event->position().toPoint());
    if (controls) {
        const QPoint p = event->position().toPoint();
        tr::onMouseMove(app_, *controls, p.x(), p.y());
    }
}

void PanelWidget::mousePressEvent(QMouseEvent* event) {
    if (!controls)
        return;
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        onLeftButtonDown(app_, *controls, p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        onRightButtonDown(app_, *controls, p.x(), p.y());
    if (afterClick)
        afterClick();
}

} // namespace tr

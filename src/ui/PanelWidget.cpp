#include "ui/PanelWidget.hpp"

#include "app/App.hpp"
#include "audio/Sequencer.hpp"
#include "display/Controls.hpp"
#include "display/Frame.hpp"
#include "ui/PanelSource.hpp"

#include <QBackingStore>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>

#include <utility>

namespace tr {

PanelWidget::PanelWidget(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel comes from the recorded frame
    setMouseTracking(true);
}

QRegion PanelWidget::recordFrame() {
    collectPanelModel(app_, model_);
    std::swap(shown_, before_);
    shown_.start(size());
    drawFrame(app_.display, app_.settings, model_, shown_,
              Scale{app_.window.scaleX, app_.window.scaleY});
    // All that an operation draws differently is painted, marked or not: a marked strip that
    // cuts through a changed text or bar would otherwise leave old pixels beside the new ones.
    const QRegion changed =
        recordedSize_ == size() ? shown_.changedSince(before_) : QRegion(rect());
    recordedSize_ = size();
    afterFrame();
    return changed;
}

QImage PanelWidget::renderFrame() {
    const QRegion changed = recordFrame();
    if (isVisible()) {
        pending_ += changed;
        update(changed);
    }
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QtCanvas canvas(image, cache_);
    shown_.replay(canvas, image.rect());
    return image;
}

QImage PanelWidget::shownPixels() const {
    QBackingStore* store = window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return QImage();
    const auto& image = *static_cast<const QImage*>(device);
    const qreal ratio = image.devicePixelRatio();
    const QPoint at = mapTo(window(), QPoint(0, 0));
    return image.copy(QRectF(QPointF(at) * ratio, QSizeF(size()) * ratio).toRect());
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
    if (recordedSize_ != size() || !isVisible()) {
        update(requested); // no frame of this size shown yet: the paint draws one
        return;
    }
    const QRegion changed = recordFrame();
    if (!changed.isEmpty()) {
        pending_ += changed;
        update(changed);
    }
}

void PanelWidget::paintEvent(QPaintEvent* event) {
    if (app_.stateSaved)
        return; // shutting down: the window keeps its last picture
    const QRegion region = event->region();
    const QRegion stale = region - pending_;
    pending_ -= region;
    if (!stale.isEmpty() || recordedSize_ != size()) {
        // Exposed, or asked for whole: a fresh frame. What it changes beyond this paint's
        // region goes to the screen next.
        const QRegion beyond = recordFrame() - region;
        if (!beyond.isEmpty()) {
            pending_ += beyond;
            update(beyond);
        }
    }
    QtCanvas canvas(*this, cache_, region);
    shown_.replay(canvas, region);
}

void PanelWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    app_.window.clientWidth = width();
    app_.window.clientHeight = height();
    app_.window.scaleX = static_cast<float>(width()) / 500.0f;
    app_.window.scaleY = static_cast<float>(height()) / 155.0f;
    pending_ = QRegion(); // the whole panel is painted afresh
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

#include "ui/PanelWidget.hpp"

#include "app/App.hpp"
#include "display/Controls.hpp"
#include "display/Frame.hpp"
#include "stations/Sequencer.hpp"
#include "ui/PanelSource.hpp"
#include "ui/PendingOperations.hpp"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace tr {

PanelWidget::PanelWidget(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel comes from the back buffer
    setMouseTracking(true);
}

void PanelWidget::renderFrame(const QRegion& dirty) {
    QRegion clip = dirty;
    if (backBuffer_.size() != size() || backBuffer_.isNull()) {
        backBuffer_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        backBufferValid_ = false;
    }
    if (!backBufferValid_) {
        clip = QRegion(); // a new buffer is drawn whole
        backBufferValid_ = true;
    }
    collectPanelModel(app_, model_);
    QtCanvas canvas(backBuffer_, cache_, clip);
    drawFrame(app_.display, app_.settings, model_, canvas,
              Scale{app_.window.scaleX, app_.window.scaleY});
}

void PanelWidget::paintEvent(QPaintEvent* event) {
    if (app_.stateSaved)
        return; // shutting down: the back buffer is gone
    renderFrame(event->region());
    {
        // Only the invalidated strips, not their bounding box: timer 1's two strips are far
        // apart.
        QPainter screen(this);
        for (const QRect& r : event->region())
            screen.drawImage(r, backBuffer_, r);
    }
    if (app_.display.timer2001RequestMs > 0) {
        const int ms = app_.display.timer2001RequestMs;
        app_.display.timer2001RequestMs = 0;
        if (onExpiryRequest)
            onExpiryRequest(ms);
    }
    // The end-of-song check belongs to the frame, but a song change may open a message box;
    // run it just after this paint returns rather than inside it.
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

void PanelWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    app_.window.clientWidth = width();
    app_.window.clientHeight = height();
    app_.window.scaleX = static_cast<float>(width()) / 500.0f;
    app_.window.scaleY = static_cast<float>(height()) / 155.0f;
    // A new back buffer of the new size; the old one is released.
    backBuffer_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    backBufferValid_ = false;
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
}

} // namespace tr

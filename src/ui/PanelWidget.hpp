#pragma once
// The drawn panel: the main window's client area. Each frame (its logic and control slots) is
// first recorded; only the pixels it may draw differently from the frame the window shows are
// painted, straight into the window's backing store, which keeps the rest.

#include "display/PanelModel.hpp"
#include "ui/FrameRecord.hpp"
#include "ui/QtCanvas.hpp"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace tr {

struct App;
class ControlHost;

class PanelWidget final : public QWidget {
    Q_OBJECT
public:
    PanelWidget(App& app, QWidget* parent);

    // Draws a fresh frame whole into an image of the panel's size, as the window will show it
    // once its changes are painted (they are sent to the screen too). For pictures and tests.
    QImage renderFrame();
    // What the window shows of the panel: its part of the window's backing store (a null
    // image when the store is not an image in memory).
    QImage shownPixels() const;

    // Marks a rectangle (pixels) for the next frame. Once the current event is handled the
    // frame is recorded, and only what it draws differently from the frame the window shows is
    // painted: most ticks change a few digits and a strip. All that an operation draws
    // differently is painted, marked or not, so no element is shown half old.
    void requestRepaint(const QRect& r);

    // Called after each frame with the period asked for timer 2001 (when one was).
    std::function<void(int ms)> onExpiryRequest;
    // Mouse moves, with the cursor's screen position and the client position.
    std::function<void(QPoint screen, QPoint client)> onMouseMove;
    // After a click on the panel has been handled.
    std::function<void()> afterClick;
    // Where hover and clicks go (display/Controls.hpp); none: the panel only draws.
    ControlHost* controls = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void serveRequests();
    // Records a fresh frame as the one the window shows and runs what follows a frame. Returns
    // the pixels it may draw differently from the frame recorded before it (all of them when
    // there was none of this size).
    QRegion recordFrame();
    // Starts timer 2001 when the frame asked for it and queues the end-of-song check.
    void afterFrame();

    App& app_;
    QtCanvasCache cache_;
    PanelModel model_;
    bool songEndCheckQueued_ = false;
    QRegion requested_; // marked since the last frame
    bool serveQueued_ = false;
    QRegion pending_;            // sent to the screen (update) to be painted from shown_
    FrameRecord shown_{cache_};  // the frame the window shows, or is about to
    FrameRecord before_{cache_}; // the frame recorded before it
    QSize recordedSize_;         // the panel's size when shown_ was recorded; empty: none yet
};

} // namespace tr

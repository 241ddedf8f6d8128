#pragma once
// The drawn panel: the main window's client area. Every paint runs one whole frame (its logic
// and control slots) into the back buffer and copies the exposed part of it to the screen.
// The frame is first recorded; only the pixels it may change against the frame the back buffer
// shows are painted.

#include "display/PanelModel.hpp"
#include "ui/FrameRecord.hpp"
#include "ui/QtCanvas.hpp"

#include <QImage>
#include <QWidget>

#include <functional>

namespace tr {

struct App;
class ControlHost;

class PanelWidget final : public QWidget {
    Q_OBJECT
public:
    PanelWidget(App& app, QWidget* parent);

    // One frame (drawFrame) into the back buffer. Pixels outside `dirty` (when given) keep
    // the last frame, except where the frame draws differently from it. Returns the pixels
    // painted.
    QRegion renderFrame(const QRegion& dirty = QRegion());
    const QImage& backBuffer() const { return backBuffer_; }

    // Marks a rectangle (pixels) for the next frame. Once the current event is handled the
    // frame is drawn, and only the pixels that then differ from the back buffer are sent to
    // the screen: most ticks change a few digits and a strip. Whatever the frame draws
    // differently is sent whole, marked or not, so no element is shown half old.
    void requestRepaint(const QRect& r);
    void releaseBackBuffer() { backBuffer_ = QImage(); }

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
    // Records the frame, then paints into `target` (the back buffer, or a buffer laid over it)
    // the part of `want` whose pixels may differ from the back buffer. Returns that part.
    QRegion drawFrameOver(QImage& target, const QRegion& want);
    void forgetBackBuffer();
    // Starts timer 2001 when the frame asked for it and queues the end-of-song check.
    void afterFrame();

    App& app_;
    QImage backBuffer_;
    QtCanvasCache cache_;
    PanelModel model_;
    bool songEndCheckQueued_ = false;
    bool backBufferValid_ = false; // the buffer holds a whole frame of the current size
    QRegion requested_;            // marked since the last frame
    bool serveQueued_ = false;
    QImage scratch_;            // the requested parts of the new frame, before comparison
    QRegion current_;           // parts of the back buffer already up to date for the coming paint
    FrameRecord shown_{cache_}; // the last frame painted
    FrameRecord next_{cache_};  // the frame being drawn
    QRegion coherent_;          // where the back buffer holds the pixels of shown_
};

} // namespace tr

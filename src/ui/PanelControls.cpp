#include "ui/PanelControls.hpp"

#include "app/App.hpp"
#include "ui/Commands.hpp"
#include "ui/PanelSource.hpp"
#include "ui/PendingOperations.hpp"

#include <QApplication>
#include <QStyleHints>
#include <QWidget>

namespace tr {

WindowControlHost::WindowControlHost(WindowContext& ctx, QWidget& panel)
    : ctx_(ctx), panel_(panel) {
    App& app = ctx_.app;
    books.browserOpen = [&app] { return audioBookMode(app); };
    books.setBrowserOpen = [&app](bool on) { setAudioBookMode(app, on); };
    books.playing = [&app] { return audioBookPlaying(app); };
}

void WindowControlHost::setHandCursor(bool hand) {
    const Qt::CursorShape shape = hand ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (panel_.cursor().shape() != shape)
        panel_.setCursor(shape);
}

void WindowControlHost::startTooltipTimer(int ms) {
    ctx_.window.startTimer(kTimerExpiry, ms);
}

void WindowControlHost::stopTooltipTimer() {
    ctx_.window.stopTimer(kTimerExpiry);
}

void WindowControlHost::invalidate(PixelRect r) {
    ctx_.window.invalidate(r);
}

void WindowControlHost::invalidateAll() {
    ctx_.window.invalidateAll();
}

void WindowControlHost::homeAction() {
    tr::homeAction(ctx_.app);
}

void WindowControlHost::exitPlayer() {
    exitFromWindow(ctx_);
}

void WindowControlHost::toggleBorderless() {
    ctx_.window.toggleBorderless();
}

void WindowControlHost::openLibraryFolders() {
    ctx_.window.openWindow(OptionWindow::LibraryFolders);
}

void WindowControlHost::stationListChanged() {
    rebuildStationNames(ctx_.app);
}

int WindowControlHost::doubleClickMs() const {
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

} // namespace tr

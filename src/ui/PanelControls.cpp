#include "ui/PanelControls.hpp"

#include "app/Actions.hpp"
#include "app/App.hpp"
#include "audiobooks/Browser.hpp"
#include "audiobooks/Playback.hpp"
#include "ui/Commands.hpp"
#include "ui/PanelSource.hpp"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QStyleHints>
#include <QWidget>

#include <algorithm>

namespace tr {

WindowControlHost::WindowControlHost(WindowContext& ctx, QWidget& panel)
    : ctx_(ctx), panel_(panel) {
    App& app = ctx_.app;
    books.browserOpen = [&app] { return audioBookMode(app); };
    books.setBrowserOpen = [&app](bool on) { setAudioBookMode(app, on); };
    books.playing = [&app] { return audioBookPlaying(app); };
    books.togglePause = [&app] { toggleBookPause(app); };
    books.nextFile = [&app] { nextBookFile(app); };
    books.previousFile = [&app] { previousBookFile(app); };
    books.skipForward = [&app] { skipBookForward(app); };
    books.skipBack = [&app] { skipBookBack(app); };
    books.playLast = [&app] { resumeLastPlayedBook(app); };
    books.volume = [&app] { return app.audiobooks.player.bookVolume; };
    books.setVolume = [&app](float v) { setBookVolume(app, v); };
    books.seekFraction = [&app](double f) { seekBookFraction(app, f); };
    books.speedStep = [&app](int step) {
        float& speed = app.settings.playbackSpeedPercent;
        speed = std::clamp(speed + static_cast<float>(step), -100.0f, 500.0f);
        applyBookPlaybackSpeed(app);
        app.display.displayRefreshRequested = true;
    };
    books.pageStep = [&app](int step) { browserPageStep(app, step); };
    books.cellClicked = [this, &app](int cell) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        browserCellClicked(app, cell, now, doubleClickMs());
    };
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

int virtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return key; // the same codes
    // With Shift a digit key reports the character it types.
    static const int shifted[10] = {Qt::Key_ParenRight,  Qt::Key_Exclam,    Qt::Key_At,
                                    Qt::Key_NumberSign,  Qt::Key_Dollar,    Qt::Key_Percent,
                                    Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,
                                    Qt::Key_ParenLeft};
    for (int d = 0; d < 10; ++d)
        if (key == shifted[d])
            return '0' + d;
    switch (key) {
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 0xBB;
    case Qt::Key_Minus:
        return 0xBD;
    default:
        return 0;
    }
}

} // namespace tr

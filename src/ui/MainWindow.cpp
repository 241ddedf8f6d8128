#include "ui/MainWindow.hpp"

#include "app/App.hpp"
#include "platform/keys/Keys.hpp"
#include "ui/Launchers.hpp"
#include "ui/PanelWidget.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

namespace tr {

QSize MainWindow::initialClientSize(QSize screen) {
    float w = std::min(1250.0f, 0.9f * static_cast<float>(screen.width()));
    float h = std::min(458.0f, 0.9f * static_cast<float>(screen.height()));
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

MainWindow::MainWindow(App& app, KeyService& keys)
    : app_(app), keys_(keys), ctx_{app, *this, keys}, panel_(new PanelWidget(app, this)),
      controls_(ctx_, *panel_) {
    setWindowTitle(QStringLiteral("Tarrowmere Radio"));
    setObjectName(QStringLiteral("HelloWorldClass"));
    setCentralWidget(panel_);
    setMouseTracking(true);
    QSize screen(1920, 1080);
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen = s->size();
    QSize client = initialClientSize(screen);
    app_.window.clientWidth = client.width();
    app_.window.clientHeight = client.height();
    app_.window.scaleX = static_cast<float>(client.width()) / 500.0f;
    app_.window.scaleY = static_cast<float>(client.height()) / 155.0f;
    resize(client);

    panel_->onExpiryRequest = [this](int ms) { startTimer(kTimerExpiry, ms); };
    panel_->onMouseMove = [this](QPoint screenPos, QPoint) {
        idleMouseMove(ctx_, screenPos.x(), screenPos.y());
    };
    // A click may open a search, whose typing timer 3 then polls every 30 ms.
    panel_->afterClick = [this] { followInputWork(ctx_); };
    panel_->controls = &controls_;
    ctx_.controls = &controls_;
    // The input code's actions (controllers, companion commands) run as the window's own.
    app_.input.performAction = [this](Action action) {
        ActionContext actions = ctx_.actions();
        perform(actions, action);
        followInputWork(ctx_);
    };
    keys_.setHotkeyHandler([this](int id) { hotkeyCommand(ctx_, id); });
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    app_.input.performAction = nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    const bool searchTyped =
        app_.stations.player.sequencer.playSearchResult || app_.display.view.stationSearchOpen;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool alt = key->key() == Qt::Key_Alt || key->modifiers().testFlag(Qt::AltModifier);
    if (searchTyped && alt && widget && widget->window() == this) {
        // Claimed for the window: no shortcut and no menu bar sees the key, which then
        // arrives as an ordinary key press (the window's own Alt and Alt+B handling).
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::buildMainMenu() {
    QMenuBar* bar = menuBar();
    bar->clear();
    for (const std::string& popup : menuPopups()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(popup.c_str()));
        for (const MenuItem& item : menuItems()) {
            if (popup != item.popup)
                continue;
            QAction* action = menu->addAction(QString::fromUtf8(item.caption));
            action->setData(item.id);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { menuCommand(ctx_, id); });
        }
    }
}

QTimer* MainWindow::timer(int id) {
    QTimer*& t = timers_[id];
    if (!t) {
        t = new QTimer(this);
        t->setSingleShot(id == kTimerIdle || id == kTimerExpiry);
        t->setTimerType(Qt::CoarseTimer);
        connect(t, &QTimer::timeout, this, [this, id] { timerTick(ctx_, id); });
    }
    return t;
}

void MainWindow::startTimer(int id, int ms) {
    timer(id)->start(ms);
}

void MainWindow::stopTimer(int id) {
    auto it = timers_.find(id);
    if (it != timers_.end())
        it->second->stop();
}

bool MainWindow::timerActive(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

void MainWindow::invalidate(PixelRect r) {
    if (!r.empty())
        panel_->requestRepaint(QRect(r.x, r.y, r.w, r.h));
}

void MainWindow::invalidateAll() {
    panel_->update();
}

bool MainWindow::isBorderless() const {
    return windowFlags().testFlag(Qt::FramelessWindowHint);
}

void MainWindow::toggleBorderless() {
    const bool toFramed = isBorderless();
    // Changing the frame flag hides the window and may move it: keep the outer position,
    // show it again, and take the menu bar away or back by hand.
    const QPoint outer = frameGeometry().topLeft();
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, !toFramed);
    menuBar()->setVisible(toFramed);
    if (wasVisible) {
        move(outer);
        show();
    }
    invalidateAll();
}

void MainWindow::quit() {
    // The exit may arrive inside a nested loop (a modal message box): end that one now and the
    // main loop when control gets back to it.
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void MainWindow::openWindow(OptionWindow window) {
    if (const LauncherEntry* e = launcherFor(window))
        e->launch(app_, this);
}

void MainWindow::exitPlayer() {
    exitFromWindow(ctx_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    exitPlayer();
    event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Without global keys, the typing of a search comes from the window's own key events.
    if (!event->isAutoRepeat())
        keys_.windowKey(virtualKeyOf(*event), true);
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    if (event->key() == Qt::Key_Alt) {
        systemKeyDown(ctx_, vk::Menu, true);
        event->accept();
    } else if (alt) {
        systemKeyDown(ctx_, event->key() == Qt::Key_B ? vk::B : 0, true);
        event->accept();
    } else {
        QMainWindow::keyPressEvent(event);
    }
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat())
        keys_.windowKey(virtualKeyOf(*event), false);
    if (event->key() == Qt::Key_Alt || event->modifiers().testFlag(Qt::AltModifier))
        event->accept(); // system key-ups are not passed on
    else
        QMainWindow::keyReleaseEvent(event);
}

} // namespace tr

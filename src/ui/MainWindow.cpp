#include "ui/MainWindow.hpp"

#include "app/App.hpp"
#include "app/Startup.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QScreen>

namespace tr {

QSize MainWindow::initialClientSize(QSize screen) {
    float w = std::min(1250.0f, 0.9f * static_cast<float>(screen.width()));
    float h = std::min(458.0f, 0.9f * static_cast<float>(screen.height()));
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

MainWindow::MainWindow(App& app) : app_(app) {
    setWindowTitle(QStringLiteral("Tarrowmere Radio"));
    QSize screen(1920, 1080);
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen = s->size();
    QSize client = initialClientSize(screen);
    app_.window.clientWidth = client.width();
    app_.window.clientHeight = client.height();
    app_.window.scaleX = static_cast<float>(client.width()) / 500.0f;
    app_.window.scaleY = static_cast<float>(client.height()) / 155.0f;
    resize(client);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    QWidget* client = centralWidget() ? centralWidget() : this;
    app_.window.clientWidth = client->width();
    app_.window.clientHeight = client->height();
    app_.window.scaleX = static_cast<float>(app_.window.clientWidth) / 500.0f;
    app_.window.scaleY = static_cast<float>(app_.window.clientHeight) / 155.0f;
}

void MainWindow::exitPlayer() {
    saveAllState(app_);
    // The exit may arrive inside a nested loop (a modal message box): end that one now and the
    // main loop when control gets back to it.
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    exitPlayer();
    event->accept();
}

} // namespace tr

#include "ui/RunApplication.hpp"

#include "app/App.hpp"
#include "app/Startup.hpp"
#include "common/Paths.hpp"
#include "ui/MainWindow.hpp"
#include "ui/QtUiService.hpp"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tr {
namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM (a desktop logout) and SIGINT take the normal way out, so nothing of the run is lost.
// The handler only writes to a pipe; the event loop reads it and exits as the window would.
void routeTerminationSignals(MainWindow& window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &c, 1);
        notifier->setEnabled(false);
        window.exitPlayer();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int runApplication(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QtUiService ui;
    App app(ui, currentDirectory());
    app.switches = buildSwitches();

    MainWindow window(app);
    ui.setParentWindow(&window);
    routeTerminationSignals(window);

    if (!settleDataFolder(app))
        return 1;
    initializeApplication(app);
    if (app.stateSaved) // told to exit while starting (a signal during a message box)
        return 0;
    window.setWindowOpacity(app.settings.windowAlpha / 255.0);
    window.show();
    return QApplication::exec();
}

} // namespace tr

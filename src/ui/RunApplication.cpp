#include "ui/RunApplication.hpp"

#include "app/App.hpp"
#include "app/Startup.hpp"
#include "app/ui/UpdateWindow.hpp"
#include "audio/Sequencer.hpp"
#include "audiobooks/ui/ScanProgressDialog.hpp"
#include "common/Log.hpp"
#include "common/Memory.hpp"
#include "common/Paths.hpp"
#include "mpris/MprisService.hpp"
#include "platform/keys/Keys.hpp"
#include "platform/keys/portal/PortalKeys.hpp"
#include "platform/keys/x11/X11Keys.hpp"
#include "platform/pads/sdl/SdlPads.hpp"
#include "ui/MainWindow.hpp"
#include "ui/PanelSource.hpp"
#include "ui/QtUiService.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tr {
namespace {

int signalPipe[2] = {-1, -1};
// The application's exit request, once there is an application; before that a signal is kept
// in `earlySignal`. Both are lock-free, so the handler may set them.
std::atomic<std::atomic<bool>*> exitFlag{nullptr};
std::atomic<bool> earlySignal{false};

void onTerminationSignal(int) {
    if (std::atomic<bool>* flag = exitFlag.load())
        flag->store(true);
    else
        earlySignal.store(true);
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM (a desktop logout) and SIGINT take the normal way out, so nothing of the run is lost.
// The handler only sets the exit request and writes to a pipe. During start-up the request ends
// start-up at its next step (a message box being shown is closed); afterwards the event loop
// reads the pipe and exits as the window would. A program the player starts does not inherit
// the pipe.
void catchTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void routeTerminationSignals(App& app, MainWindow& window, const bool& started) {
    exitFlag.store(&app.exitRequested);
    if (earlySignal.load())
        app.exitRequested.store(true);
    if (signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, &started, notifier] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &c, 1);
        if (!started) {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
            return;
        }
        notifier->setEnabled(false);
        window.exitPlayer();
    });
}

} // namespace

int runApplication(int argc, char** argv) {
    catchTerminationSignals();
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("tarrowmere-radio")); // entry and icon
    QtUiService ui;
    App app(ui, shippedDefaultsFolder());
    app.switches = buildSwitches();
    // Global keys from the X11 display; on Wayland or without one, the desktop portal's.
    std::unique_ptr<KeyService> keys = openSessionKeys();
    // Start-up registers the hotkeys through the application's copy; it goes before the keys do.
    app.input.keys = keys.get();
    struct KeysReleased {
        App& app;
        ~KeysReleased() { app.input.keys = nullptr; }
    } keysReleased{app};
    if (auto* x11 = dynamic_cast<X11Keys*>(keys.get())) {
        // Hotkey presses wait on the key service's own connection: read it whenever the
        // connection has data. A key-state query may have read events along with its reply,
        // leaving nothing on the socket; deliver those whenever the event loop is about to
        // sleep (from the queue only: the loop sleeps dozens of times a second).
        auto* notifier = new QSocketNotifier(x11->connectionFd(), QSocketNotifier::Read, &qapp);
        QObject::connect(notifier, &QSocketNotifier::activated, [x11] { x11->dispatchEvents(); });
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock,
                         [x11] { x11->dispatchQueuedEvents(); });
    }

    // Game controllers through SDL, heard whichever window has the focus; they go before the
    // application's copy does, as the keys do.
    std::unique_ptr<PadService> pads = makeSdlPads();
    app.input.pads = pads.get();
    struct PadsReleased {
        App& app;
        ~PadsReleased() { app.input.pads = nullptr; }
    } padsReleased{app};

    bool started = false;          // start-up is over: a signal now exits as the window would
    MainWindow window(app, *keys); // the window and its panel
    ui.setParentWindow(&window);
    installScanProgressWindow(app, &window);
    routeTerminationSignals(app, window, started);

    if (!settleDataFolder(app))
        return 1;
    initializeApplication(app); // the stored files, the library, the audio and the stations
    if (app.exitRequested.load()) {
        // Told to exit while starting: the normal exit, which saves only what was read.
        saveAllState(app);
        exitFlag.store(nullptr);
        return 0;
    }
    started = true;
    rebuildStationNames(app);
    window.setWindowOpacity(app.settings.windowAlpha / 255.0);
    startTimers(window);
    if (app.settings.versionCheck) // the update check, on a worker
        checkForUpdateAtStart(app, &window);
    window.buildMainMenu();
    window.show();
    // The desktop's media controls, once everything they report is loaded.
    MprisService mpris(app, {[&window] {
                                 window.show();
                                 window.raise();
                                 window.activateWindow();
                             },
                             [&window] { window.exitPlayer(); }});
    mpris.start();
    // What start-up read and parsed (the stored files, the library cache, the first song's
    // open) left freed memory in the C library's pools; give it back once the first song is
    // playing, on a worker.
    QTimer::singleShot(3000, &window, [&app] { app.workers.start([] { returnFreedMemory(); }); });
    const int code = QApplication::exec(); // the event loop, until an exit quits it
    exitFlag.store(nullptr);
    // How well the window was served: timer 1 runs every 250 ms unless something held it.
    logOut("Longest gap between two ticks of timer 1: " +
           std::to_string(int(longestFrameTickGap(app) * 1000.0 + 0.5)) + " ms");
    return code;
}

} // namespace tr

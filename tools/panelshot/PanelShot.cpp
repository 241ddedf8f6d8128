// Starts the player exactly as the program does (in the current folder, with its data folder),
// lets it play for a few seconds, and saves pictures of the main window in several views and
// sizes into the given folder. Run it under a display (Xvfb) to get the real fonts and frame.
//
// Usage: panelshot <output folder> [seconds before the first picture, default 4]

#include "app/App.hpp"
#include "app/Startup.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "common/Paths.hpp"
#include "platform/keys/Keys.hpp"
#include "ui/MainWindow.hpp"
#include "ui/PanelSource.hpp"
#include "ui/PanelWidget.hpp"
#include "ui/QtUiService.hpp"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: panelshot <output folder> [seconds]\n");
        return 2;
    }
    const QString out = QString::fromUtf8(argv[1]);
    const int warmup = argc > 2 ? std::atoi(argv[2]) * 1000 : 4000;

    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tr::QtUiService ui;
    tr::App app(ui, tr::currentDirectory());
    app.switches = tr::buildSwitches();
    tr::NoKeys keys;
    tr::MainWindow window(app, keys);
    ui.setParentWindow(&window);
    if (!tr::settleDataFolder(app))
        return 1;
    tr::initializeApplication(app);
    tr::rebuildStationNames(app);
    tr::startTimers(window);
    window.buildMainMenu();
    window.show();
    settle(warmup);

    const QSize initial = window.size();
    auto clientSize = [&](int w, int h) {
        window.resize(w, h + window.menuBar()->height());
        settle(600);
    };
    struct Shot {
        const char* name;
        std::function<void()> prepare;
    };
    tr::ViewState& view = app.display.view;
    const std::vector<Shot> shots = {
        {"now-playing-initial",
         [&] {
             window.resize(initial);
             settle(600);
         }},
        {"now-playing-500x155", [&] { clientSize(500, 155); }},
        // The first frame after a song change shows the new song's time.
        {"now-playing-500x155-after-change", [&] { tr::changeSong(app); }},
        {"now-playing-500x155-paused",
         [&] {
             settle(app.settings.FADE_DURATION_MS + 1000); // the old song is gone
             tr::togglePause(app);
         }},
        {"now-playing-1000x155",
         [&] {
             tr::togglePause(app);
             clientSize(1000, 155);
         }},
        {"station-list",
         [&] {
             window.resize(initial);
             view.pageIndex = 0;
             settle(600);
         }},
        {"mix-screen",
         [&] {
             view.pageIndex = -1;
             view.radioSettingsView = 1;
             settle(600);
         }},
        {"mix-screen-durations",
         [&] {
             view.pageIndex = 0;
             settle(600);
         }},
    };
    for (const Shot& shot : shots) {
        shot.prepare();
        window.panel().update();
        settle(300);
        const QString path =
            out + QStringLiteral("/") + QString::fromUtf8(shot.name) + QStringLiteral(".png");
        if (!window.grab().save(path))
            std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
    }
    view.radioSettingsView = 0;
    window.exitPlayer();
    return 0;
}

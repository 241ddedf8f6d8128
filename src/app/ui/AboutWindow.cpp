#include "app/ui/AboutWindow.hpp"

#include "app/App.hpp"
#include "app/ui/UpdateWindow.hpp"
#include "display/Controls.hpp"
#include "library/Lifecycle.hpp"
#include "platform/ui/UiService.hpp"

#include <QPainter>
#include <QPushButton>

namespace tr {
namespace {

struct PageButton {
    const char* caption;
    int id;
    int y;
    std::string url;
};

} // namespace

AboutWindow::AboutWindow(App& app, QWidget* owner)
    : DialogWindow(owner, "CustomAboutDialogClass", "About Tarrowmere Radio", 710, 875), app_(app) {
    const std::string site = kWebSite;
    const PageButton pages[] = {
        {"Tarrowmere Web Site", 8000, 510, site},
        {"Where to Find Music and Internet Stations", 8001, 545, kMusicDownloadPage},
        {"Help and Support", 8002, 580, site + "help/"},
        {"Support Us - Download Tarrowmere Game", 8003, 615, site + "game/"},
    };
    for (const PageButton& page : pages) {
        QPushButton* button = addButton(page.caption, page.id, {15, page.y, 390, 25});
        connect(button, &QPushButton::clicked, this,
                [this, url = page.url] { app_.ui.openWebPage(url); });
    }
    QPushButton* exit = addButton("Exit", 8006, {10, 772, 670, 35});
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    recountLibrary(app_);
}

QString AboutWindow::upperText() const {
    const QString where =
        app_.switches.portableVersion
            ? QStringLiteral("This portable version keeps them in the program's folder: ")
            : QStringLiteral("They are kept in your Documents folder: ");
    return QStringLiteral(
               "Tarrowmere Radio plays your own music as radio stations: MIDI songs through "
               "SoundFont banks, MP3, M4A and FLAC files and tracker modules, picked at random "
               "and played as short excerpts with crossfades, beside internet radio, custom "
               "stations and audiobooks.\n\n"
               "The player saves these files:\n"
               "1- colors.json (custom color settings)\n"
               "2- config.json (music directories)\n"
               "3- favorite.json (favorite songs information)\n"
               "4- musicLibraryCache.json (list of all songs)\n"
               "5- MusicSettings.json (music player settings)\n"
               "6- SongHistory.json (listened song history)\n"
               "7- Audio_Book_Library.json (Audio Book Library)\n"
               "8- Music_Player_Stats.json (Stats about your music player)\n"
               "9- MusicLibraryPlayCount.json (Play count for each song)\n"
               "10- RecentStations.json (Recent radio station URLs)\n"
               "11- InternetStations.json (user-added internet radio station URLs)\n\n") +
           where + qtText(app_.paths.dataFolder);
}

QString AboutWindow::lowerText() const {
    // Starts below the page buttons.
    return QStringLiteral(
        "\n\n\n\n"
        "Game controllers: if a controller is not found, give your user access to the input "
        "devices (on most systems through the \"input\" group or the device rules of your "
        "distribution). Never run the player as root.\n\n"
        "Thank you for listening with Tarrowmere Radio!");
}

void AboutWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    drawText(painter, {5, 5, 680, 600}, upperText(), 18);
    drawText(painter, {5, 575, 680, 600}, lowerText(), 18);
}

AboutWindow* openAboutWindow(App& app, QWidget* owner) {
    auto* window = new AboutWindow(app, owner);
    window->show();
    return window;
}

} // namespace tr

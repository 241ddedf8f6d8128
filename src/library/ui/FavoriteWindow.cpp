#include "library/ui/FavoriteWindow.hpp"

#include "app/App.hpp"
#include "stations/FavoriteCommands.hpp"
#include "stations/NowPlaying.hpp"

#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

namespace tr {
namespace {

constexpr int kMaxCount = 1000;

const char* filterLabel(int32_t filter) {
    switch (filter) {
    case 1:
        return "Favorites Only";
    case 2:
        return "No Favorites Allowed";
    default:
        return "All Songs";
    }
}

// The favourites filter steps through all songs, favourites only and no favourites; the
// station mode follows it. Not a tuning: the station, its draw and the item playing stay.
int32_t stepFavoritesFilter(App& app) {
    PlayerState& p = app.stations.player;
    p.favoritesFilter = (p.favoritesFilter + 1) % 3;
    p.stationMode = p.favoritesFilter + 1;
    return p.favoritesFilter;
}

bool internetRadioMode(const App& app) {
    return internetStationPlaying(app);
}

} // namespace

FavoriteWindow::FavoriteWindow(App& app, QWidget* owner)
    : DialogWindow(owner, "CustomFavDialogClass", "Favorite Options", 540, 288), app_(app),
      count_(new QSpinBox(this)), filter_(addButton("All Songs", 1100, {300, 75, 150, 30})),
      timer_(new QTimer(this)) {
    // The edit with its up-down at the right edge, as one control.
    count_->setObjectName(QStringLiteral("1015"));
    count_->setGeometry(130, 80, 80, 20);
    count_->setRange(0, kMaxCount);
    count_->setValue(std::clamp(currentFavoriteCount(app_), 0, kMaxCount));
    filter_->setDefault(true);
    QPushButton* clear = addButton("Clear All Favorites", 3011, {20, 110, 200, 30});
    QPushButton* exit = addButton("Exit", 4001, {300, 110, 150, 30});

    connect(count_, &QSpinBox::valueChanged, this, [this](int value) {
        setFavoriteCount(app_, value);
        app_.display.displayRefreshRequested = true;
        update();
    });
    connect(filter_, &QPushButton::clicked, this, [this] {
        filter_->setText(QString::fromUtf8(filterLabel(stepFavoritesFilter(app_))));
        app_.display.displayRefreshRequested = true;
        update();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        clearAllFavorites(app_);
        refresh();
        app_.display.displayRefreshRequested = true;
    });
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(timer_, &QTimer::timeout, this, &FavoriteWindow::refresh);
    timer_->start(1000);
}

void FavoriteWindow::refresh() {
    // Shows the count only: it is not applied again.
    if (!internetRadioMode(app_)) {
        const int value = std::clamp(currentFavoriteCount(app_), 0, kMaxCount);
        if (count_->value() != value) {
            const QSignalBlocker quiet(count_);
            count_->setValue(value);
        }
    }
    update(); // a new song shows its name
}

void FavoriteWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const std::string& name =
        internetRadioMode(app_) ? app_.radio.songTitle : app_.audio.currentTitle;
    drawText(painter, {10, 12, 470, 50}, qtText(name), 20);
    drawText(painter, {10, 80, 250, 20}, QStringLiteral("Favorite Count:"), 18);
    drawText(painter, {10, 160, 470, 80},
             QStringLiteral(
                 "The Favorite Count lets you multiply how often this song appears in your "
                 "playlists and recommendations. Setting it to 10 is like having 10 copies of the "
                 "song, while 100 acts like 100 copies. The higher the count, the more frequently "
                 "this song will be prioritized for you."),
             16);
}

FavoriteWindow* openFavoriteOptions(App& app, QWidget* owner) {
    auto* window = new FavoriteWindow(app, owner);
    window->show();
    return window;
}

} // namespace tr

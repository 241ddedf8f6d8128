// The "Favorite Options" window driven through its count field, its up-down arrows and its
// buttons, on a library whose current song the test chooses.

#include "optionwindows/WindowFixture.hpp"

#include "app/App.hpp"
#include "library/Lifecycle.hpp"
#include "library/ui/FavoriteWindow.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace tr::test {
namespace {

constexpr int kCount = 1015, kFilter = 1100, kClearAll = 3011, kExit = 4001;

class FavoriteWindowTest : public ::testing::Test {
protected:
    FavoriteWindowTest() {
        qtApp();
        Playlist playlist;
        for (const char* name : {"a.mp3", "b.mp3", "c.mid"}) {
            Song song;
            song.songPath = std::string("/music/Album/") + name;
            playlist.songs.push_back(song);
        }
        playlist.songs[1].favoriteCount = 4;
        playlist.songs[1].isFavorite = 1;
        playlist.songTotal = 3;
        app.library.playlists = {playlist};
        app.audio.currentSongPath = "/music/Album/a.mp3";
        app.audio.currentTitle = "A";
        app.radio.internetStations.resize(2);
        app.radio.internetStations[1].favoriteCount = 6;
        recountLibrary(app);
    }
    ~FavoriteWindowTest() override { delete window.data(); }

    FavoriteWindow& open() {
        window = openFavoriteOptions(app, nullptr);
        return *window;
    }
    QSpinBox& count() { return *window->control<QSpinBox>(kCount); }
    Song& song(int i) { return app.library.playlists[0].songs[static_cast<std::size_t>(i)]; }
    void play(int songIndex) {
        app.audio.loadedPlaylistIndex = 0;
        app.audio.loadedSongIndex = songIndex;
    }
    void typeCount(const QString& text) {
        count().setFocus();
        count().selectAll();
        QTest::keyClick(&count(), Qt::Key_Backspace);
        QTest::keyClicks(&count(), text);
    }

    TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 7u};
    QPointer<FavoriteWindow> window;
};

TEST_F(FavoriteWindowTest, LaysItsControlsOut) {
    open();
    EXPECT_EQ(window->objectName(), "CustomFavDialogClass");
    EXPECT_EQ(window->windowTitle(), "Favorite Options");
    EXPECT_EQ(window->size(), QSize(540, 288));
    EXPECT_EQ(count().geometry(), QRect(130, 80, 80, 20));
    auto* filter = window->control<QPushButton>(kFilter);
    EXPECT_EQ(filter->geometry(), QRect(300, 75, 150, 30));
    EXPECT_TRUE(filter->isDefault());
    EXPECT_EQ(window->control<QPushButton>(kClearAll)->geometry(), QRect(20, 110, 200, 30));
    EXPECT_EQ(window->control<QPushButton>(kExit)->geometry(), QRect(300, 110, 150, 30));
}

TEST_F(FavoriteWindowTest, TypedCountsSetTheCurrentSongAndItsFavouriteMark) {
    play(1);
    open();
    EXPECT_EQ(count().value(), 4) << "starts with the playing song's count";
    typeCount(QStringLiteral("0"));
    EXPECT_EQ(song(1).favoriteCount, 0);
    EXPECT_EQ(song(1).isFavorite, 0);
    typeCount(QStringLiteral("5"));
    EXPECT_EQ(song(1).favoriteCount, 5);
    EXPECT_EQ(song(1).isFavorite, 1);
    typeCount(QStringLiteral("2000"));
    EXPECT_LE(song(1).favoriteCount, 1000) << "a typed count stays within 0 to 1000";
    EXPECT_EQ(song(0).favoriteCount, 0) << "other songs untouched";
}

TEST_F(FavoriteWindowTest, TheArrowsStopAtZeroAndAtOneThousand) {
    play(0);
    open();
    count().setFocus();
    QTest::keyClick(&count(), Qt::Key_Down);
    EXPECT_EQ(count().value(), 0);
    QTest::keyClick(&count(), Qt::Key_Up);
    EXPECT_EQ(song(0).favoriteCount, 1);
    typeCount(QStringLiteral("999"));
    QTest::keyClick(&count(), Qt::Key_Up);
    QTest::keyClick(&count(), Qt::Key_Up);
    EXPECT_EQ(count().value(), 1000);
    EXPECT_EQ(song(0).favoriteCount, 1000);
}

TEST_F(FavoriteWindowTest, TheRefreshShowsTheNewSongsCountWithoutApplyingIt) {
    play(0);
    open();
    EXPECT_EQ(count().value(), 0);
    // A song whose mark disagrees with its count keeps both: the refresh only shows the count.
    song(2).favoriteCount = 3;
    song(2).isFavorite = 0;
    play(2);
    window->refresh();
    EXPECT_EQ(count().value(), 3);
    EXPECT_EQ(song(2).isFavorite, 0);
    EXPECT_EQ(song(2).favoriteCount, 3);
}

TEST_F(FavoriteWindowTest, InInternetRadioModeTheFieldIsTheStationsAndTheRefreshLeavesIt) {
    app.stations.player.currentKind = ItemKind::InternetStation;
    app.stations.player.pickIsStation = true;
    app.stations.player.internetStationIndex = 1;
    play(1);
    open();
    EXPECT_EQ(count().value(), 6);
    typeCount(QStringLiteral("9"));
    EXPECT_EQ(app.radio.internetStations[1].favoriteCount, 9);
    EXPECT_EQ(song(1).favoriteCount, 4);
    app.radio.internetStations[1].favoriteCount = 2;
    window->refresh();
    EXPECT_EQ(count().value(), 9);

    app.stations.player.internetStationIndex = 5; // names no station
    typeCount(QStringLiteral("1"));
    EXPECT_EQ(app.radio.internetStations[0].favoriteCount, 0);
}

TEST_F(FavoriteWindowTest, NothingPlayingShowsZeroAndChangesNothing) {
    play(7);
    open();
    EXPECT_EQ(count().value(), 0);
    typeCount(QStringLiteral("3"));
    window->refresh();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(song(i).favoriteCount, i == 1 ? 4 : 0);
}

TEST_F(FavoriteWindowTest, TheFilterButtonStepsThroughItsThreeStates) {
    app.stations.player.favoritesFilter = 2; // the first label is "All Songs" whatever it is
    open();
    auto* filter = window->control<QPushButton>(kFilter);
    EXPECT_EQ(filter->text(), "All Songs");
    const struct {
        const char* label;
        int filter;
    } steps[] = {
        {"All Songs", 0}, {"Favorites Only", 1}, {"No Favorites Allowed", 2}, {"All Songs", 0}};
    for (const auto& step : steps) {
        click(*window, kFilter);
        EXPECT_EQ(filter->text(), step.label);
        EXPECT_EQ(app.stations.player.favoritesFilter, step.filter);
        EXPECT_EQ(app.stations.player.stationMode, step.filter + 1);
    }
}

TEST_F(FavoriteWindowTest, ClearAllFavoritesClearsSongsAndStations) {
    play(1);
    open();
    click(*window, kClearAll);
    EXPECT_EQ(song(1).favoriteCount, 0);
    EXPECT_EQ(song(1).isFavorite, 0);
    EXPECT_EQ(app.radio.internetStations[1].favoriteCount, 0);
    EXPECT_EQ(app.library.counts.favoriteSongCount, 0);
    EXPECT_EQ(count().value(), 0);
    EXPECT_TRUE(ui.messages().empty()) << "no confirmation";

    click(*window, kExit);
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull());
}

} // namespace
} // namespace tr::test

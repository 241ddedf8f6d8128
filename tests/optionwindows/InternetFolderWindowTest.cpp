// The "Internet Folder Information" window driven through its real controls, on a player with
// real transfers: station streams from the local stream server, playlists and directory
// answers from the fake directory. Its probes and searches run on workers whose answers come
// back through the posted work; a window closed before they arrive is never touched.

#include "optionwindows/WindowFixture.hpp"

#include "audio/Loader.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/StationHooks.hpp"
#include "common/JsonFile.hpp"
#include "library/TypeAhead.hpp"
#include "radio/Lifecycle.hpp"
#include "radio/StationLists.hpp"
#include "radio/ui/InternetFolderWindow.hpp"
#include "stations/NowPlaying.hpp"
#include "stations/StationsState.hpp"
#include "support/FakeDirectory.hpp"
#include "support/StreamServer.hpp"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace tr::test {
namespace {

constexpr int kAddressField = 5002, kAddUrl = 5001, kNameField = 5009, kUpdateName = 5010;
constexpr int kMoveUp = 5011, kMoveDown = 5012, kStationList = 5004, kDeleteUrl = 5003;
constexpr int kTestUrl = 5005, kTestAll = 5006, kSearchField = 1016, kSearch = 1029;
constexpr int kResultList = 1021, kAddStation = 1014, kExit = 4001;
constexpr int kProgressBar = 5008, kStatusLabel = 1001;

// A station that really plays: an MP3 stream sent over and over.
StreamResponse liveStation(const std::string& mp3, const std::string& name) {
    StreamResponse r = reply("ICY 200 OK", {"Content-Type: audio/mpeg", "icy-name:" + name}, mp3);
    r.repeat = true;
    return r;
}

DirectoryAnswer json(const std::vector<FakeStation>& stations) {
    return {200, "application/json", stationsJson(stations), false};
}
DirectoryAnswer playlist(const std::string& body) {
    return {200, "audio/x-scpls", body, false};
}

// What the panel's own search found.
std::vector<DirectoryStation> panelResults() {
    DirectoryStation result;
    result.name = "Panel";
    result.url = "http://p/";
    return {result};
}

InternetStation listed(const std::string& name, const std::string& url, int favoriteCount = 0) {
    InternetStation s;
    s.name = name;
    s.url = url;
    s.favoriteCount = favoriteCount;
    return s;
}

class InternetFolderWindowTest : public PlayerFixture {
protected:
    InternetFolderWindowTest() {
        qtApp();
        app->radio.directoryMirrors = {directory.baseUrl()};
        app->radio.requestTimeout = std::chrono::milliseconds(5000);
        streams.route("/good", stationThatOpens("Good FM"));
        streams.route("/back", stationThatOpens("Back FM"));
        streams.route("/one", stationThatOpens("Playlist FM"));
        streams.route("/moved", stationThatOpens("Moved FM"));
        streams.route("/nameless", stationThatOpens(""));
    }
    ~InternetFolderWindowTest() override { delete window.data(); }

    InternetFolderWindow& open() {
        window = openInternetFolderWindow(*app, nullptr, [this] { ++namesRebuilt; });
        return *window;
    }
    InternetFolderWindow& w() { return *window; }
    std::string file(const std::string& path) const { return directory.baseUrl() + path; }
    std::vector<InternetStation>& stations() { return app->radio.internetStations; }

    // Runs the posted work, as the window's event loop would, until `done` holds.
    bool waitFor(const std::function<bool()>& done, int seconds = 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            ui.runPosted();
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void runPostedFor(std::chrono::milliseconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            ui.runPosted();
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    QPushButton& button(int id) { return *w().control<QPushButton>(id); }
    QListWidget& list(int id) { return *w().control<QListWidget>(id); }
    QStringList lines(int id) {
        QStringList out;
        for (int i = 0; i < list(id).count(); ++i)
            out << list(id).item(i)->text();
        return out;
    }
    QColor colour(int row) { return list(kStationList).item(row)->foreground().color(); }
    void selectLine(int id, int row) {
        QListWidget& l = list(id);
        QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, l.visualItemRect(l.item(row)).center());
    }
    QString status() {
        auto* label = w().control<QLabel>(kStatusLabel);
        return label ? label->text() : QString();
    }
    std::vector<std::string> messageTexts() {
        std::vector<std::string> out;
        for (const RecordedMessage& m : ui.messages())
            out.push_back(m.title + ": " + m.text);
        return out;
    }

    FakeDirectory directory;
    StreamServer streams;
    QPointer<InternetFolderWindow> window;
    int namesRebuilt = 0;
};

TEST_F(InternetFolderWindowTest, LaysItsControlsOutAndListsTheStations) {
    stations() = {listed("Good FM", streams.url("/good"), 7),
                  listed("Broken", streams.url("/dead"), -1)};
    open();
    EXPECT_EQ(w().objectName(), "CustomIFolderDialogClass");
    EXPECT_EQ(w().windowTitle(), "Internet Folder Information");
    EXPECT_EQ(w().size(), QSize(690, 840));
    const struct {
        int id;
        QRect place;
        const char* text;
    } buttons[] = {
        {kAddUrl, {470, 50, 120, 25}, "Add URL"},
        {kUpdateName, {267, 85, 100, 25}, "Update Name"},
        {kMoveUp, {375, 85, 90, 25}, "Move Up"},
        {kMoveDown, {475, 85, 90, 25}, "Move Down"},
        {kDeleteUrl, {25, 530, 100, 25}, "Delete URL"},
        {kTestUrl, {135, 530, 100, 25}, "Test URL"},
        {kTestAll, {245, 530, 120, 25}, "Test All URL's"},
        {kSearch, {500, 565, 100, 25}, "Search"},
        {kAddStation, {25, 710, 100, 30}, "Add Station"},
        {kExit, {135, 710, 470, 30}, "Exit"},
    };
    for (const auto& b : buttons) {
        ASSERT_NE(w().control<QPushButton>(b.id), nullptr) << b.id;
        EXPECT_EQ(button(b.id).geometry(), b.place) << b.id;
        EXPECT_EQ(button(b.id).text(), b.text) << b.id;
    }
    EXPECT_EQ(w().control<QLineEdit>(kAddressField)->geometry(), QRect(30, 50, 425, 25));
    EXPECT_EQ(w().control<QLineEdit>(kNameField)->geometry(), QRect(30, 85, 232, 25));
    EXPECT_EQ(w().control<QLineEdit>(kSearchField)->geometry(), QRect(90, 565, 400, 25));
    EXPECT_EQ(list(kStationList).geometry(), QRect(25, 120, 580, 400));
    EXPECT_EQ(list(kResultList).geometry(), QRect(25, 600, 575, 100));
    EXPECT_FALSE(button(kAddStation).isEnabled()) << "until a result is selected";

    EXPECT_EQ(lines(kStationList),
              (QStringList{"Good FM - " + QString::fromStdString(streams.url("/good")),
                           "Broken - " + QString::fromStdString(streams.url("/dead"))}));
    EXPECT_EQ(colour(0), QColor(0, 128, 0));
    EXPECT_EQ(colour(1), QColor(255, 0, 0)) << "out of the rotation";
    EXPECT_EQ(list(kStationList).visualItemRect(list(kStationList).item(0)).height(), 18);
}

TEST_F(InternetFolderWindowTest, EditsRenameMoveAndDeleteAndExitSavesTheList) {
    stations() = {listed("A", "http://a/"), listed("B", "http://b/"), listed("C", "http://c/")};
    open();
    selectLine(kStationList, 1);
    EXPECT_EQ(w().control<QLineEdit>(kNameField)->text(), "B") << "selecting copies the name";
    type(w(), kNameField, QStringLiteral("Bee"));
    click(w(), kUpdateName);
    EXPECT_EQ(stations()[1].name, "Bee");
    EXPECT_EQ(lines(kStationList)[1], "Bee - http://b/");

    click(w(), kMoveUp);
    EXPECT_EQ(lines(kStationList)[0], "Bee - http://b/");
    EXPECT_EQ(list(kStationList).currentRow(), 0) << "the moved station stays selected";
    click(w(), kMoveUp);
    EXPECT_EQ(stations()[0].name, "Bee") << "the first station goes no higher";
    selectLine(kStationList, 2);
    click(w(), kMoveDown);
    EXPECT_EQ(stations()[2].name, "C") << "the last goes no lower";

    selectLine(kStationList, 1);
    click(w(), kDeleteUrl);
    ASSERT_EQ(stations().size(), 2u);
    EXPECT_EQ(stations()[1].name, "C");
    EXPECT_EQ(app->library.counts.internetStationCount, 2);
    click(w(), kDeleteUrl);
    EXPECT_EQ(stations().size(), 2u) << "nothing selected, nothing deleted";

    click(w(), kExit);
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(namesRebuilt, 1);
    const std::string saved = readFile(internetStationsFile(*app));
    EXPECT_NE(saved.find("\"Bee\""), std::string::npos);
    EXPECT_EQ(saved.find("\"A\""), std::string::npos);
}

TEST_F(InternetFolderWindowTest, TestAllMarksRepairsAndCountsWithoutTouchingTheTunedStation) {
    directory.answer("/pl.pls", playlist("[playlist]\nFile1=" + streams.url("/one") + "\n"));
    // The directory still lists the dead address first; the same name lives on elsewhere.
    directory.answerByName("Moved%20FM", json({{"Moved FM", streams.url("/dead"), 100},
                                               {"Moved FM", streams.url("/moved"), 5}}));
    directory.answerByName("Gone%20FM", json({{"Gone FM", streams.url("/gone"), 10}}));
    stations() = {listed("Good FM", streams.url("/good"), 7),
                  listed("Back", streams.url("/back"), -1), listed("Playlist FM", file("/pl.pls")),
                  listed("Moved FM", streams.url("/dead"), 3),
                  listed("Gone FM", streams.url("/gone"), 2)};
    // What the panel and the player hold: a search of the panel and the station tuned to.
    PlayerState& p = app->stations.player;
    p.internetStationIndex = 2;
    app->display.view.pageIndex = 3;
    app->radio.directoryResults = panelResults();

    open();
    click(w(), kTestAll);
    EXPECT_EQ(status(), "Testing (1/5): Good FM");
    auto* progress = w().control<QProgressBar>(kProgressBar);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->geometry(), QRect(10, 745, 660, 20));
    EXPECT_EQ(progress->maximum(), 5);
    EXPECT_EQ(w().control<QLabel>(kStatusLabel)->geometry(), QRect(10, 770, 660, 20));
    EXPECT_FALSE(button(kExit).isEnabled()) << "no exit while the test runs";
    EXPECT_FALSE(button(kTestAll).isEnabled()) << "no second run";

    ASSERT_TRUE(waitFor([&] { return status().startsWith(QStringLiteral("Testing complete")); }));
    EXPECT_EQ(status(), "Testing complete. Good: 4, Bad: 1, Updated: 1");
    EXPECT_EQ(w().control<QProgressBar>(kProgressBar), nullptr);
    EXPECT_TRUE(button(kExit).isEnabled());
    EXPECT_TRUE(button(kTestAll).isEnabled());

    EXPECT_EQ(stations()[0].favoriteCount, 7) << "a working station keeps its count";
    EXPECT_EQ(stations()[0].name, "Good FM");
    EXPECT_EQ(stations()[1].favoriteCount, 0) << "a working station loses its broken mark";
    EXPECT_EQ(stations()[1].name, "Back FM") << "named as its stream announces itself";
    EXPECT_EQ(stations()[2].favoriteCount, 0) << "a working playlist station is not broken";
    EXPECT_EQ(stations()[2].url, file("/pl.pls"));
    EXPECT_EQ(stations()[3].url, streams.url("/moved")) << "repaired, not to the dead address";
    EXPECT_EQ(stations()[3].favoriteCount, 0);
    EXPECT_EQ(stations()[4].url, streams.url("/gone")) << "the directory knows only the dead one";
    EXPECT_EQ(stations()[4].favoriteCount, -1);
    EXPECT_EQ(colour(4), QColor(255, 0, 0));
    EXPECT_EQ(colour(3), QColor(0, 128, 0));

    // The repairs searched without word expansion, and left the panel's search and the tuning.
    EXPECT_EQ(directory.searchTargets(),
              (std::vector<std::string>{"/json/stations/search?name=Moved%20FM&limit=300",
                                        "/json/stations/bytag/Moved%20FM?limit=300",
                                        "/json/stations/search?name=Gone%20FM&limit=300",
                                        "/json/stations/bytag/Gone%20FM?limit=300"}));
    ui.runPosted();
    EXPECT_EQ(p.internetStationIndex, 2);
    EXPECT_EQ(app->display.view.pageIndex, 3);
    EXPECT_EQ(app->radio.directoryResults, panelResults());
    EXPECT_FALSE(fileExists(internetStationsFile(*app))) << "saved when the window is left";

    // The status line goes 5 seconds after the run.
    auto* timer = w().findChild<QTimer*>(QStringLiteral("1002"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);
    timer->start(0);
    ASSERT_TRUE(waitFor([&] { return w().control<QLabel>(kStatusLabel) == nullptr; }));
}

TEST_F(InternetFolderWindowTest, TestUrlResolvesPlaylistsAndMarksOnlyWhatFails) {
    directory.answer("/pl.m3u", playlist("#EXTM3U\n" + streams.url("/one") + "\n"));
    stations() = {listed("Listed", file("/pl.m3u"), -1), listed("Quiet", streams.url("/nameless")),
                  listed("Dead", streams.url("/dead"), 4)};
    open();
    click(w(), kTestUrl);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Information: No URL is selected."});
    ui.clearMessages();

    auto test = [&](int row) {
        selectLine(kStationList, row);
        click(w(), kTestUrl);
        EXPECT_FALSE(button(kTestUrl).isEnabled());
        EXPECT_FALSE(button(kExit).isEnabled());
        ASSERT_TRUE(waitFor([&] { return !w().testRunning(); }));
        EXPECT_TRUE(button(kExit).isEnabled());
    };
    test(0);
    EXPECT_EQ(stations()[0].name, "Playlist FM");
    EXPECT_EQ(stations()[0].url, file("/pl.m3u"));
    test(1);
    EXPECT_EQ(stations()[1].name, "Unknown Station");
    EXPECT_EQ(stations()[1].favoriteCount, 0);
    EXPECT_TRUE(ui.messages().empty());
    test(2);
    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"Error: Failed to load URL: " + streams.url("/dead")});
    EXPECT_EQ(stations()[2].favoriteCount, -1);
    EXPECT_EQ(colour(2), QColor(255, 0, 0));
    EXPECT_EQ(list(kStationList).currentRow(), 2) << "the tested station stays selected";
}

TEST_F(InternetFolderWindowTest, AddUrlProbesEachPlaylistEntryOffTheWindowThread) {
    stations() = {listed("Old", streams.url("/back"))};
    directory.answer("/three.pls", playlist("[playlist]\nFile1=" + streams.url("/good") +
                                            "\nFile2=" + streams.url("/dead") +
                                            "\nFile3=" + streams.url("/back") + "\n"));
    open();
    click(w(), kAddUrl);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Warning: Please enter a URL."});
    ui.clearMessages();

    type(w(), kAddressField, QString::fromStdString(file("/three.pls")));
    click(w(), kAddUrl);
    EXPECT_FALSE(button(kAddUrl).isEnabled()) << "while it probes";
    ASSERT_TRUE(waitFor([&] { return button(kAddUrl).isEnabled(); }));
    EXPECT_EQ(messageTexts(),
              (std::vector<std::string>{"Error: Failed to load URL: " + streams.url("/dead"),
                                        "Information: This URL is already added."}));
    ASSERT_EQ(stations().size(), 2u);
    EXPECT_EQ(stations()[1].name, "Good FM");
    EXPECT_EQ(lines(kStationList).size(), 2);
    EXPECT_TRUE(w().control<QLineEdit>(kAddressField)->text().isEmpty());
    EXPECT_EQ(app->library.counts.internetStationCount, 2);
}

TEST_F(InternetFolderWindowTest, SearchKeepsItsOwnResultsAndAddsOneWithItsStreamAddress) {
    FakeStation one("Rock One", streams.url("/good"), 10);
    one.country = "Germany";
    one.state = "Berlin";
    FakeStation two("Rock Two", file("/rock.pls"), 50);
    two.country = "Chile";
    directory.answerByName("rock", json({one, two}));
    directory.answer("/rock.pls", playlist("[playlist]\nFile1=" + streams.url("/one") + "\n"));
    PlayerState& p = app->stations.player;
    p.internetStationIndex = 1;
    app->display.view.pageIndex = 2;
    app->radio.directoryResults = panelResults();
    open();

    type(w(), kSearchField, QStringLiteral("rock"));
    click(w(), kSearch);
    EXPECT_EQ(button(kSearch).text(), "Searching...");
    EXPECT_TRUE(app->library.typeAhead.searchBusy.load());
    click(w(), kSearch); // a second press starts nothing
    ASSERT_TRUE(waitFor([&] { return button(kSearch).text() == "Search"; }));
    EXPECT_FALSE(app->library.typeAhead.searchBusy.load());
    EXPECT_EQ(lines(kResultList),
              (QStringList{"1. Rock Two (Chile)", "2. Rock One (Germany, Berlin)"}));
    EXPECT_EQ(directory.searchTargets().size(), 2u) << "one search: by name and by tag";
    ui.runPosted();
    EXPECT_EQ(p.internetStationIndex, 1) << "the tuned station stays";
    EXPECT_EQ(app->display.view.pageIndex, 2);
    EXPECT_EQ(app->radio.directoryResults, panelResults());

    selectLine(kResultList, 0);
    EXPECT_TRUE(button(kAddStation).isEnabled());
    click(w(), kAddStation);
    ASSERT_TRUE(waitFor([&] { return !ui.messages().empty(); }));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Success: Station added successfully!"});
    ASSERT_EQ(stations().size(), 1u);
    EXPECT_EQ(stations()[0].name, "Rock Two");
    EXPECT_EQ(stations()[0].url, streams.url("/one")) << "the playlist's stream address";
    EXPECT_EQ(stations()[0].country, "Chile");
    EXPECT_EQ(lines(kStationList),
              QStringList{"Rock Two - " + QString::fromStdString(streams.url("/one"))});
    EXPECT_NE(readFile(internetStationsFile(*app)).find(streams.url("/one")), std::string::npos);
    ui.clearMessages();
    ASSERT_TRUE(waitFor([&] { return button(kAddStation).isEnabled(); }));
    click(w(), kAddStation);
    ASSERT_TRUE(waitFor([&] { return !ui.messages().empty(); }));
    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"Duplicate Station: This station is already in your list."});

    // While the main window's station search is open, the button does nothing.
    startSearchInput(*app, SearchMode::Stations);
    click(w(), kSearch);
    EXPECT_EQ(button(kSearch).text(), "Search");
    closeStationSearch(*app);
    EXPECT_FALSE(app->library.typeAhead.searchBusy.load());
    EXPECT_EQ(directory.searchTargets().size(), 2u);
}

TEST_F(InternetFolderWindowTest, MovingOrDeletingAroundThePlayingStationKeepsItTuned) {
    const std::string mp3 = encodeSineStream(data.path() / "live.mp3", "mp3", 440, 8);
    ASSERT_FALSE(mp3.empty());
    for (const char* name : {"A", "B", "C"})
        streams.route(std::string("/") + name, liveStation(mp3, name));
    useLibrary({{media().mp3}});
    stations() = {listed("A", streams.url("/A")), listed("B", streams.url("/B")),
                  listed("C", streams.url("/C"))};
    updateInternetStationCount(*app);
    installStationHooks(*app);
    startPlaying();
    PlayerState& p = app->stations.player;
    p.stationMode = kModeInternet;
    p.pickIsStation = true;
    p.internetStationIndex = 1;
    change();
    ASSERT_EQ(eng().streamKind(playing()), engine::StreamKind::Network);
    auto tuned = [&] {
        const InternetStation* s = currentInternetStation(*app);
        return s ? s->name : std::string("none");
    };
    ASSERT_EQ(tuned(), "B");

    open();
    selectLine(kStationList, 1);
    click(w(), kMoveUp); // B A C
    EXPECT_EQ(p.internetStationIndex, 0);
    EXPECT_EQ(app->radio.openedStation.listIndex, 0);
    selectLine(kStationList, 2);
    click(w(), kDeleteUrl); // B A
    EXPECT_EQ(tuned(), "B");
    selectLine(kStationList, 1);
    click(w(), kMoveUp); // A B
    EXPECT_EQ(tuned(), "B");
    EXPECT_EQ(app->radio.openedStation.listIndex, 1);
    selectLine(kStationList, 0);
    click(w(), kDeleteUrl); // B
    EXPECT_EQ(tuned(), "B");
    EXPECT_EQ(app->radio.openedStation.listIndex, 0);

    // The next change plays the same station again.
    waitForRelease();
    change();
    EXPECT_EQ(streams.requestCount("/B"), 2);
    EXPECT_EQ(streams.requestCount("/A"), 0);
}

TEST_F(InternetFolderWindowTest, DoubleClickingAResultPlaysItWithoutAddingIt) {
    const std::string mp3 = encodeSineStream(data.path() / "live.mp3", "mp3", 440, 8);
    ASSERT_FALSE(mp3.empty());
    streams.route("/live", liveStation(mp3, "Live FM"));
    directory.answerByName("live", json({{"Live FM", streams.url("/live"), 3}}));
    useLibrary({{media().mp3}});
    installStationHooks(*app);
    startPlaying();
    open();
    type(w(), kSearchField, QStringLiteral("live"));
    click(w(), kSearch);
    ASSERT_TRUE(waitFor([&] { return list(kResultList).count() == 1; }));

    // The view takes a double click on the line its first click pressed.
    QListWidget& results = list(kResultList);
    const QPoint line = results.visualItemRect(results.item(0)).center();
    QTest::mouseClick(results.viewport(), Qt::LeftButton, {}, line);
    QTest::mouseDClick(results.viewport(), Qt::LeftButton, {}, line);
    ASSERT_TRUE(settleLoad());
    const PlayerState& p = app->stations.player;
    EXPECT_TRUE(p.searchResultsMode);
    EXPECT_TRUE(p.pickIsStation);
    EXPECT_EQ(p.stationMode, kModeInternet);
    EXPECT_EQ(p.internetStationIndex, 0);
    EXPECT_EQ(eng().streamKind(playing()), engine::StreamKind::Network);
    EXPECT_EQ(streams.requestCount("/live"), 1);
    ASSERT_FALSE(app->radio.recentStations.empty());
    EXPECT_EQ(app->radio.recentStations.front().name, "Live FM");
    EXPECT_TRUE(stations().empty()) << "playing a result does not add it";
}

TEST_F(InternetFolderWindowTest, ClosedMidTestOrMidSearchIsNeverTouchedAgain) {
    app->radio.requestTimeout = std::chrono::milliseconds(1500);
    streams.route("/silent", noAnswer());
    stations() = {listed("Silent FM", streams.url("/silent"), 5)};
    open();
    click(w(), kTestAll);
    w().close();
    QApplication::processEvents();
    ASSERT_TRUE(window.isNull());
    EXPECT_TRUE(fileExists(internetStationsFile(*app))) << "the close saved the list";
    // The probe gives up, the repair search runs, and their answer finds no window.
    ASSERT_TRUE(waitFor([&] { return directory.searchTargets().size() == 2; }));
    runPostedFor(std::chrono::milliseconds(300));
    EXPECT_EQ(stations()[0].favoriteCount, 5) << "the late answer is dropped with its window";

    directory.answerAllSearches(stalledAnswer());
    open();
    type(w(), kSearchField, QStringLiteral("slow"));
    click(w(), kSearch);
    EXPECT_TRUE(app->library.typeAhead.searchBusy.load());
    w().close();
    QApplication::processEvents();
    ASSERT_TRUE(window.isNull());
    ASSERT_TRUE(waitFor([&] { return !app->library.typeAhead.searchBusy.load(); }));
}

} // namespace
} // namespace tr::test

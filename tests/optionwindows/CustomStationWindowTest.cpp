// The "Custom User Radio Maker" window driven through its real controls: a station made with
// local and internet parts, saved and opened again; edits that land on the station chosen in
// the selector; the directory search's shared flag; a window closed while its workers run.

#include "optionwindows/WindowFixture.hpp"

#include "app/App.hpp"
#include "audio/PlayerFixture.hpp"
#include "library/Lifecycle.hpp"
#include "library/Search.hpp"
#include "library/TypeAhead.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/Directory.hpp"
#include "stations/Lifecycle.hpp"
#include "stations/StationEditor.hpp"
#include "stations/StationList.hpp"
#include "stations/ui/CustomStationWindow.hpp"
#include "support/FakeDirectory.hpp"
#include "support/TempDir.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <chrono>
#include <functional>
#include <thread>

namespace tr::test {
namespace {

constexpr int kSelector = 1020, kName = 1001, kLocalMusic = 1009;
constexpr int kFav = 1002, kMidi = 1003, kMp3 = 1004, kTracker = 1005, kRadio = 1006;
constexpr int kMidiGlobal = 1103, kFavGlobal = 1102;
constexpr int kFilter = 1007, kLocalWeight = 1008, kKeywordWeight = 1010, kInternetWeight = 1011;
constexpr int kKeywords = 1012, kInternetList = 1013, kAddStation = 1014, kRemoveStation = 1015;
constexpr int kSearch = 1016, kSearchLocal = 1017, kSearchInternet = 1018, kAddKeyword = 1023;
constexpr int kClearResults = 1022, kResults = 1021, kStations = 1026;
constexpr int kUp = 1025, kDown = 1024, kDelete = 1028, kCreate = 1019, kClose = 1027;

int listChanges = 0;
void countListChange(App&) {
    ++listChanges;
}

DirectoryAnswer json(const std::vector<FakeStation>& stations) {
    return {200, "application/json", stationsJson(stations)};
}

QStringList lines(DialogWindow& window, int id) {
    QStringList out;
    auto* list = window.control<QListWidget>(id);
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void selectLine(DialogWindow& window, int id, int row) {
    auto* list = window.control<QListWidget>(id);
    ASSERT_LT(row, list->count());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

// A double click as a user makes it: the first press selects, the second one is the double.
void doubleClickLine(DialogWindow& window, int id, int row) {
    auto* list = window.control<QListWidget>(id);
    ASSERT_LT(row, list->count());
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Chooses item `index` of a drop-down list with the keyboard, as a user would.
void choose(DialogWindow& window, int id, int index) {
    auto* combo = window.control<QComboBox>(id);
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), index);
}

// Clicks a check box on its box.
void tick(DialogWindow& window, int id) {
    auto* box = window.control<QCheckBox>(id);
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

void typeNumber(DialogWindow& window, int id, const QString& text) {
    auto* spin = window.control<QSpinBox>(id);
    ASSERT_NE(spin, nullptr);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    QTest::keyClicks(spin, text);
}

int number(DialogWindow& window, int id) {
    return window.control<QSpinBox>(id)->value();
}

class CustomStationWindowTest : public ::testing::Test {
protected:
    CustomStationWindowTest() {
        qtApp();
        listChanges = 0;
        app.paths.dataFolder = data.str();
        app.radio.directoryMirrors = {directory.baseUrl()};
        app.radio.requestTimeout = std::chrono::milliseconds(5000);
        useBuiltInStations(app);
        Playlist rock, jazz;
        for (const char* path : {"/music/Rock/rock_anthem.mp3", "/music/Rock/slow_ballad.mp3"}) {
            Song song;
            song.songPath = path;
            rock.songs.push_back(song);
        }
        Song blue;
        blue.songPath = "/music/Jazz/blue_rock_train.mid";
        blue.musicType = MusicType::Midi;
        jazz.songs.push_back(blue);
        app.library.playlists = {rock, jazz};
        recountLibrary(app);
        // "rock" finds two stations, the better voted one behind a playlist address.
        directory.answerByName("rock", json({{"Rock FM", directory.baseUrl() + "/rock.pls", 50},
                                             {"Rock Two", "http://127.0.0.1:9/two", 10}}));
        directory.answer("/rock.pls", {200, "audio/x-scpls",
                                       "[playlist]\nFile1=http://127.0.0.1:9/rock-stream\n"});
        directory.answerByName("jazz", json({{"Jazz Lounge", "http://127.0.0.1:9/jazz", 5}}));
    }
    ~CustomStationWindowTest() override {
        delete window.data();
        app.workers.joinAll();
    }

    CustomStationWindow& open() {
        window = openCustomStationEditor(app, nullptr, countListChange);
        return *window;
    }
    CustomStationWindow& w() { return *window; }

    // Runs what the workers post, as the window's event loop would, until `done` holds.
    bool settle(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            ui.runPosted();
            QCoreApplication::processEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    QString searchButtonText() { return w().control<QPushButton>(kSearchInternet)->text(); }
    void searchInternet(const QString& text) {
        type(w(), kSearch, text);
        click(w(), kSearchInternet);
        ASSERT_TRUE(settle([this] { return searchButtonText() == "Search Internet"; }));
    }
    // Adds result `row` of the last internet search to the chosen station.
    void addResult(int row) {
        const std::size_t before = ui.messages().size();
        const int count = w().control<QListWidget>(kInternetList)->count();
        selectLine(w(), kResults, row);
        click(w(), kAddStation);
        ASSERT_TRUE(settle([&] {
            return ui.messages().size() > before ||
                   w().control<QListWidget>(kInternetList)->count() > count;
        }));
    }
    const CustomStation* station(const std::string& name) {
        for (const CustomStation& s : app.stations.stationList)
            if (s.name == name)
                return &s;
        return nullptr;
    }
    // Creates a station of that name with the form as it is.
    void create(const QString& name) {
        type(w(), kName, name);
        click(w(), kCreate);
    }

    TempDir data;
    RecordingUi ui;
    FakeDirectory directory;
    App app{ui, data.str(), 7u};
    QPointer<CustomStationWindow> window;
};

TEST_F(CustomStationWindowTest, OpensWithTheStationsAndItsKindFieldsWaitingForLocalMusic) {
    open();
    EXPECT_EQ(w().objectName(), "CustomUserRadioDialogClass");
    EXPECT_EQ(w().windowTitle(), "Custom User Radio Maker");
    EXPECT_EQ(w().size(), QSize(710, 740));
    auto* selector = w().control<QComboBox>(kSelector);
    ASSERT_EQ(selector->count(), 6);
    EXPECT_EQ(selector->itemText(0), "New Station");
    EXPECT_EQ(selector->itemText(4), "MIDI Madness: 8-Bit Bliss");
    EXPECT_EQ(lines(w(), kStations).size(), 5);
    EXPECT_EQ(w().control<QListWidget>(kResults)->geometry(), QRect(10, 450, 430, 150));
    EXPECT_EQ(w().control<QPushButton>(kCreate)->text(), "Create/Update Station");
    for (int id : {kFav, kMidi, kMp3, kTracker, kRadio, kFavGlobal, kMidiGlobal})
        EXPECT_FALSE(w().control<QWidget>(id)->isEnabled()) << id;
    tick(w(), kLocalMusic);
    for (int id : {kFav, kMidi, kMp3, kTracker, kRadio, kFavGlobal, kMidiGlobal})
        EXPECT_TRUE(w().control<QWidget>(id)->isEnabled()) << id;
}

TEST_F(CustomStationWindowTest, AStationWithLocalAndInternetPartsIsSavedAndOpensAgain) {
    open();
    // The local part: MIDI keeps the global weight, MP3 its own; favourites only.
    tick(w(), kLocalMusic);
    tick(w(), kMidiGlobal);
    EXPECT_FALSE(w().control<QSpinBox>(kMidi)->isEnabled());
    EXPECT_EQ(w().control<QSpinBox>(kMidi)->text(), "-1");
    typeNumber(w(), kMp3, "30");
    typeNumber(w(), kTracker, "99999999999"); // the digit that would pass 2^31 - 1 is refused
    choose(w(), kFilter, 1);
    typeNumber(w(), kLocalWeight, "60");
    typeNumber(w(), kKeywordWeight, "25");
    typeNumber(w(), kInternetWeight, "15");
    // The keyword part, typed and added from the search field.
    type(w(), kKeywords, " rock ,\t80s,,jazz ");
    type(w(), kSearch, "blue train");
    click(w(), kAddKeyword);
    EXPECT_EQ(w().control<QLineEdit>(kSearch)->text(), "");
    create("Road Trip");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Success");
    EXPECT_EQ(ui.messages()[0].text, "Station created/updated successfully!");
    EXPECT_EQ(ui.messages()[0].icon, MessageIcon::Information);
    EXPECT_EQ(listChanges, 1);
    // The form is cleared for the next station.
    EXPECT_EQ(w().control<QComboBox>(kSelector)->currentIndex(), 0);
    EXPECT_EQ(w().control<QLineEdit>(kName)->text(), "");
    EXPECT_EQ(w().control<QPushButton>(kCreate)->text(), "Create New Station");

    const CustomStation* made = station("Road Trip");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->rawMIDI, -1);
    EXPECT_EQ(made->rawMP3, 30);
    EXPECT_EQ(made->rawFav, 0);
    EXPECT_EQ(made->rawTracker, 999999999);
    EXPECT_EQ(made->favoriteOnly, 1);
    EXPECT_TRUE(made->localMusicAvailable);
    EXPECT_EQ(made->rawLocalValue, 60);
    EXPECT_EQ(made->rawKeyword, 25);
    EXPECT_EQ(made->rawInternet, 15);
    EXPECT_EQ(made->localMusicKeywords,
              (std::vector<std::string>{"rock", "80s", "", "jazz", "blue train"}));
    EXPECT_EQ(lines(w(), kStations).back(), "Road Trip");

    // The internet part: two directory results added to the chosen station.
    choose(w(), kSelector, 6);
    EXPECT_EQ(w().control<QPushButton>(kCreate)->text(), "Update Station");
    searchInternet("rock");
    EXPECT_EQ(lines(w(), kResults), (QStringList{"Rock FM", "Rock Two"}));
    addResult(0);
    addResult(1);
    EXPECT_EQ(lines(w(), kInternetList), (QStringList{"Rock FM", "Rock Two"}));
    ASSERT_EQ(station("Road Trip")->internetRadioStations.size(), 2u);
    // The playlist address was read: the stream's own address is kept.
    EXPECT_EQ(station("Road Trip")->internetRadioStations[0].url, "http://127.0.0.1:9/rock-stream");
    EXPECT_EQ(station("Road Trip")->internetRadioStations[0].votes, 50);
    // The same station twice is refused.
    addResult(0);
    EXPECT_EQ(ui.messages().back().title, "Duplicate Station");
    EXPECT_EQ(ui.messages().back().text, "This station is already in your custom station list.");
    // Updating keeps the station's own internet stations and writes the file.
    click(w(), kCreate);
    delete window.data();

    // Another run reads the file and shows the same station.
    RecordingUi ui2;
    App again{ui2, data.str(), 7u};
    again.paths.dataFolder = data.str();
    ASSERT_TRUE(loadCustomStations(again, customStationsFile(again)));
    ASSERT_EQ(again.stations.stationList.size(), 6u);
    EXPECT_EQ(again.stations.stationList.back(), *station("Road Trip"));
    window = openCustomStationEditor(again, nullptr, nullptr);
    choose(w(), kSelector, 6);
    EXPECT_EQ(w().control<QLineEdit>(kName)->text(), "Road Trip");
    EXPECT_TRUE(w().control<QCheckBox>(kMidiGlobal)->isChecked());
    EXPECT_FALSE(w().control<QSpinBox>(kMidi)->isEnabled());
    EXPECT_EQ(number(w(), kMidi), -1);
    EXPECT_EQ(number(w(), kMp3), 30);
    EXPECT_EQ(w().control<QComboBox>(kFilter)->currentText(), "Favorites Only");
    EXPECT_EQ(number(w(), kLocalWeight), 60);
    EXPECT_EQ(w().control<QLineEdit>(kKeywords)->text(), "rock, 80s, , jazz, blue train");
    EXPECT_EQ(lines(w(), kInternetList), (QStringList{"Rock FM", "Rock Two"}));
    delete window.data();
}

TEST_F(CustomStationWindowTest, AddAndRemoveActOnTheStationChosenInTheSelector) {
    open();
    create("Alpha");
    create("Beta");
    ui.clearMessages();
    // Adding before any station is chosen is refused.
    searchInternet("rock");
    addResult(0);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "No Custom Station");
    EXPECT_EQ(ui.messages()[0].text, "Please create or select a custom station first.");

    // Alpha is chosen, but the name field names Beta: the edits are Alpha's.
    choose(w(), kSelector, 6);
    type(w(), kName, "Beta");
    addResult(0);
    addResult(1);
    EXPECT_EQ(station("Alpha")->internetRadioStations.size(), 2u);
    EXPECT_TRUE(station("Beta")->internetRadioStations.empty());
    ui.clearMessages();
    click(w(), kRemoveStation); // nothing selected in the list
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "No Selection");
    EXPECT_EQ(ui.messages()[0].text, "Please select a station to remove.");

    // Beta moves above Alpha and a station above both goes: the selector still shows Alpha,
    // at its new place, and removing still acts on it.
    selectLine(w(), kStations, 6);
    click(w(), kUp);
    EXPECT_EQ(lines(w(), kStations)[5], "Beta");
    EXPECT_EQ(w().control<QListWidget>(kStations)->currentRow(), 5);
    selectLine(w(), kStations, 0);
    click(w(), kDelete);
    EXPECT_EQ(ui.messages().back().text, "Custom radio station deleted successfully.");
    EXPECT_EQ(w().control<QListWidget>(kStations)->currentRow(), 0);
    auto* selector = w().control<QComboBox>(kSelector);
    ASSERT_EQ(selector->count(), 7);
    EXPECT_EQ(selector->currentText(), "Alpha");
    EXPECT_EQ(selector->currentIndex(), 6);
    EXPECT_EQ(listChanges, 4); // two creations, the move and the delete

    selectLine(w(), kInternetList, 0);
    click(w(), kRemoveStation);
    ASSERT_EQ(station("Alpha")->internetRadioStations.size(), 1u);
    EXPECT_EQ(station("Alpha")->internetRadioStations[0].name, "Rock Two");
    EXPECT_TRUE(station("Beta")->internetRadioStations.empty());
    EXPECT_EQ(lines(w(), kInternetList), QStringList{"Rock Two"});
    EXPECT_EQ(number(w(), kInternetWeight), 1);
    selectLine(w(), kInternetList, 0);
    click(w(), kRemoveStation);
    EXPECT_FALSE(w().control<QPushButton>(kRemoveStation)->isEnabled());
    EXPECT_EQ(number(w(), kInternetWeight), 0);

    // Alpha deleted while chosen: the selector goes back to a new station.
    selectLine(w(), kStations, 5);
    click(w(), kDelete);
    EXPECT_EQ(selector->currentIndex(), 0);
    EXPECT_EQ(w().control<QLineEdit>(kName)->text(), "");
    EXPECT_EQ(station("Alpha"), nullptr);
}

TEST_F(CustomStationWindowTest, DeleteAndMoveRefuseWhatTheyCannotDo) {
    open();
    click(w(), kDelete);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Error");
    EXPECT_EQ(ui.messages()[0].text, "Please select a custom radio station to delete.");
    EXPECT_EQ(ui.messages()[0].icon, MessageIcon::Error);
    selectLine(w(), kStations, 0);
    click(w(), kUp); // the first entry cannot go up
    EXPECT_EQ(lines(w(), kStations)[0], "Tarrowmere Radio");
    for (int i = 0; i < 4; ++i) {
        selectLine(w(), kStations, 4 - i);
        click(w(), kDelete);
    }
    EXPECT_EQ(lines(w(), kStations), QStringList{"Tarrowmere Radio"});
    selectLine(w(), kStations, 0);
    ui.clearMessages();
    click(w(), kDelete);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Cannot delete the last custom radio station.");
}

TEST_F(CustomStationWindowTest, LocalSearchListsNumberedTitlesThatCannotBeAddedAsStations) {
    open();
    type(w(), kSearch, "rock");
    click(w(), kSearchLocal);
    ASSERT_TRUE(settle([this] { return !lines(w(), kResults).isEmpty(); }));
    EXPECT_EQ(lines(w(), kResults),
              (QStringList{"1. Rock Anthem", "2. Slow Ballad", "3. Blue Rock Train"}));
    selectLine(w(), kResults, 0);
    EXPECT_TRUE(w().control<QPushButton>(kAddStation)->isEnabled());
    choose(w(), kSelector, 1);
    click(w(), kAddStation);
    EXPECT_EQ(ui.messages().back().title, "No Selection");
    click(w(), kClearResults);
    EXPECT_TRUE(lines(w(), kResults).isEmpty());
    EXPECT_FALSE(w().control<QPushButton>(kAddStation)->isEnabled());
}

TEST_F(CustomStationWindowTest, InternetSearchTakesTheSharedFlagAndLeavesThePanelsResultsAlone) {
    open();
    std::atomic<bool>& busy = app.library.typeAhead.searchBusy;
    // The panel's search is open: the window's search does nothing.
    busy = true;
    type(w(), kSearch, "rock");
    click(w(), kSearchInternet);
    EXPECT_EQ(searchButtonText(), "Search Internet");
    EXPECT_TRUE(directory.searchTargets().empty());

    // A station plays from the panel's results, on their second page.
    busy = false;
    app.stations.player.internetStationIndex = 12;
    app.display.view.pageIndex = 1;
    const std::vector<DirectoryStation> panel(
        13, DirectoryStation{"Panel", "http://p", "", "", 0, 0, {}});
    {
        std::lock_guard lock(app.radio.resultsLock);
        app.radio.directoryResults = panel;
    }
    directory.answerByName("rock", stalledAnswer());
    app.radio.requestTimeout = std::chrono::milliseconds(400);
    click(w(), kSearchInternet);
    EXPECT_EQ(searchButtonText(), "Searching...");
    EXPECT_TRUE(busy);
    click(w(), kSearchInternet); // a second press while it runs starts nothing
    ASSERT_TRUE(settle([this] { return searchButtonText() == "Search Internet"; }));
    EXPECT_FALSE(busy);
    EXPECT_EQ(directory.searchTargets().size(), 2u); // by name and by tag, once
    EXPECT_EQ(app.stations.player.internetStationIndex, 12);
    EXPECT_EQ(app.display.view.pageIndex, 1);
    EXPECT_EQ(directoryResultsSnapshot(app), panel);

    // The panel's search opens while the window's runs: the flag stays the panel's.
    click(w(), kSearchInternet);
    startSearchInput(app, SearchMode::Stations);
    ASSERT_TRUE(settle([this] { return searchButtonText() == "Search Internet"; }));
    EXPECT_TRUE(busy);
    closeStationSearch(app);
    EXPECT_FALSE(busy);
    {
        std::lock_guard lock(app.radio.resultsLock);
        app.radio.directoryResults = panel;
    }

    // Double-clicking a result of the window tunes to it.
    searchInternet("jazz");
    doubleClickLine(w(), kResults, 0);
    EXPECT_EQ(app.stations.player.internetStationIndex, 0);
    EXPECT_TRUE(app.stations.player.searchResultsMode);
    EXPECT_EQ(app.stations.player.stationMode, kModeInternet);
    ASSERT_EQ(directoryResultsSnapshot(app).size(), 1u);
    EXPECT_EQ(directoryResultsSnapshot(app)[0].name, "Jazz Lounge");
}

TEST_F(CustomStationWindowTest, AWindowClosedWhileItsWorkersRunIsNeverTouched) {
    open();
    create("Alpha");
    searchInternet("rock");
    choose(w(), kSelector, 6);
    // The playlist download and the next search both hang until their time limit.
    app.radio.requestTimeout = std::chrono::milliseconds(400);
    directory.answer("/rock.pls", stalledAnswer());
    directory.answerByName("jazz", stalledAnswer());
    selectLine(w(), kResults, 0);
    click(w(), kAddStation);
    type(w(), kSearch, "jazz");
    click(w(), kSearchInternet);
    click(w(), kSearchLocal);
    w().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());
    app.workers.joinAll();
    ui.runPosted();
    // The flag is free again and the station the user added is there, at the playlist's own
    // address (its download failed).
    EXPECT_FALSE(app.library.typeAhead.searchBusy);
    ASSERT_EQ(station("Alpha")->internetRadioStations.size(), 1u);
    EXPECT_EQ(station("Alpha")->internetRadioStations[0].url, directory.baseUrl() + "/rock.pls");
}

// A double-clicked local result plays that song, even while the panel's song search is open
// on another result.
class CustomStationWindowPlayTest : public PlayerFixture {};

TEST_F(CustomStationWindowPlayTest, ADoubleClickedLocalResultPlaysThatSong) {
    qtApp();
    useLibrary({{media().mp3, media().flac, media().m4a}});
    startPlaying();
    searchSongs(*app, "tone_a");
    app->stations.player.sequencer.playSearchResult = true; // the panel's search is open
    app->stations.player.sequencer.searchResultIndex = 0;
    QPointer<CustomStationWindow> window = openCustomStationEditor(*app, nullptr, nullptr);
    type(*window, kSearch, "tone_b");
    click(*window, kSearchLocal);
    auto* results = window->control<QListWidget>(kResults);
    for (int i = 0; i < 2000 && results->count() == 0; ++i) {
        ui.runPosted();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(lines(*window, kResults), QStringList{"1. Tone B"});
    doubleClickLine(*window, kResults, 0);
    ASSERT_TRUE(settleLoad());
    EXPECT_EQ(app->audio.currentSongPath, media().flac);
    EXPECT_TRUE(app->stations.player.sequencer.playSearchResult); // the panel's stays open
    EXPECT_FALSE(app->stations.player.sequencer.playGivenSong);
    delete window.data();
}

} // namespace
} // namespace tr::test

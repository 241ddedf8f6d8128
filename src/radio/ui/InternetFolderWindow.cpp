#include "radio/ui/InternetFolderWindow.hpp"

#include "app/App.hpp"
#include "audio/DirectorySearch.hpp"
#include "library/TypeAhead.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/AddStation.hpp"
#include "radio/Directory.hpp"
#include "radio/Lifecycle.hpp"
#include "radio/Playlist.hpp"
#include "radio/StationEdits.hpp"
#include "radio/StationLists.hpp"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace tr {
namespace {

constexpr int kAddressField = 5002, kAddUrl = 5001, kNameField = 5009, kUpdateName = 5010;
constexpr int kMoveUp = 5011, kMoveDown = 5012, kStationList = 5004, kDeleteUrl = 5003;
constexpr int kTestUrl = 5005, kTestAll = 5006, kSearchField = 1016, kSearch = 1029;
constexpr int kResultList = 1021, kAddStation = 1014, kExit = 4001;
constexpr int kProgressBar = 5008, kStatusLabel = 1001;

// "3. Radio One (Germany, Berlin)": the position from 1, the name, the country and state when
// known.
QString resultLine(std::size_t position, const DirectoryStation& station) {
    std::string line = std::to_string(position) + ". " + station.name;
    if (!station.country.empty()) {
        line += " (" + station.country;
        if (!station.state.empty())
            line += ", " + station.state;
        line += ")";
    }
    return qtText(line);
}

int selectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.front());
}

std::string fieldText(const QLineEdit* field, std::size_t maxBytes) {
    return stdText(field->text()).substr(0, maxBytes);
}

} // namespace

template <typename Work, typename Done> void InternetFolderWindow::offThread(Work work, Done done) {
    App& app = app_;
    app_.workers.start([&app, alive = std::weak_ptr<int>(alive_), work = std::move(work),
                        done = std::move(done)]() mutable {
        auto result = work();
        app.ui.post([alive, result = std::move(result), done = std::move(done)]() mutable {
            if (alive.lock())
                done(std::move(result));
        });
    });
}

InternetFolderWindow::InternetFolderWindow(App& app, QWidget* owner,
                                           std::function<void()> stationNamesChanged)
    : DialogWindow(owner, "CustomIFolderDialogClass", "Internet Folder Information", 690, 840),
      app_(app), stationNamesChanged_(std::move(stationNamesChanged)),
      statusTimer_(new QTimer(this)) {
    QLineEdit* address = addEdit(kAddressField, {30, 50, 425, 25});
    QPushButton* addUrl = addButton("Add URL", kAddUrl, {470, 50, 120, 25});
    QLineEdit* name = addEdit(kNameField, {30, 85, 232, 25});
    QPushButton* updateName = addButton("Update Name", kUpdateName, {267, 85, 100, 25});
    QPushButton* moveUp = addButton("Move Up", kMoveUp, {375, 85, 90, 25});
    QPushButton* moveDown = addButton("Move Down", kMoveDown, {475, 85, 90, 25});
    stations_ = addList(kStationList, {25, 120, 580, 400});
    stations_->setUniformItemSizes(true);
    // Unselected lines stand on the window's own background.
    QPalette listColours = stations_->palette();
    listColours.setColor(QPalette::Base, palette().color(QPalette::Window));
    stations_->setPalette(listColours);
    QPushButton* deleteUrl = addButton("Delete URL", kDeleteUrl, {25, 530, 100, 25});
    QPushButton* testUrl = addButton("Test URL", kTestUrl, {135, 530, 100, 25});
    QPushButton* testAll = addButton("Test All URL's", kTestAll, {245, 530, 120, 25});
    auto* searchLabel = new QLabel(QStringLiteral("Search:"), this);
    searchLabel->setGeometry(25, 565, 60, 25);
    addEdit(kSearchField, {90, 565, 400, 25});
    QPushButton* search = addButton("Search", kSearch, {500, 565, 100, 25});
    resultList_ = addList(kResultList, {25, 600, 575, 100});
    QPushButton* addStation = addButton("Add Station", kAddStation, {25, 710, 100, 30});
    addStation->setEnabled(false);
    QPushButton* exit = addButton("Exit", kExit, {135, 710, 470, 30});
    address->setMaxLength(259);

    connect(addUrl, &QPushButton::clicked, this, &InternetFolderWindow::addUrl);
    connect(stations_, &QListWidget::itemSelectionChanged, this, [this, name] {
        const int row = selectedStation();
        if (row >= 0)
            name->setText(qtText(app_.radio.internetStations[static_cast<std::size_t>(row)].name));
    });
    connect(updateName, &QPushButton::clicked, this, [this, name] {
        const int row = selectedStation();
        if (row < 0)
            return;
        renameInternetStation(app_, row, fieldText(name, 255));
        showStations(row);
    });
    auto move = [this](int step) {
        const int row = selectedStation();
        if (row >= 0)
            showStations(moveInternetStation(app_, row, step));
    };
    connect(moveUp, &QPushButton::clicked, this, [move] { move(-1); });
    connect(moveDown, &QPushButton::clicked, this, [move] { move(1); });
    connect(deleteUrl, &QPushButton::clicked, this, [this] {
        const int row = selectedStation();
        if (row < 0)
            return;
        deleteInternetStation(app_, row);
        showStations(-1);
    });
    connect(testUrl, &QPushButton::clicked, this, &InternetFolderWindow::testOne);
    connect(testAll, &QPushButton::clicked, this, &InternetFolderWindow::testAll);
    connect(search, &QPushButton::clicked, this, &InternetFolderWindow::search);
    connect(resultList_, &QListWidget::itemSelectionChanged, this,
            [this, addStation] { addStation->setEnabled(selectedRow(resultList_) >= 0); });
    connect(resultList_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { playResult(resultList_->row(item)); });
    connect(addStation, &QPushButton::clicked, this, &InternetFolderWindow::addResult);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    statusTimer_->setSingleShot(true);
    statusTimer_->setObjectName(QStringLiteral("1002"));
    connect(statusTimer_, &QTimer::timeout, this, [this] {
        delete status_;
        status_ = nullptr;
    });
    showStations(-1);
}

int InternetFolderWindow::selectedStation() const {
    const int row = selectedRow(stations_);
    return row < static_cast<int>(app_.radio.internetStations.size()) ? row : -1;
}

void InternetFolderWindow::showStations(int select) {
    const QSignalBlocker quiet(stations_);
    stations_->clear();
    for (const InternetStation& station : app_.radio.internetStations) {
        auto* item = new QListWidgetItem(qtText(station.name + " - " + station.url), stations_);
        item->setSizeHint({0, 18});
        // Red for a station out of the rotation (marked broken, or pushed below zero).
        item->setForeground(station.favoriteCount < 0 ? QColor(255, 0, 0) : QColor(0, 128, 0));
    }
    if (select >= 0 && select < stations_->count()) {
        stations_->setCurrentRow(select);
        stations_->item(select)->setSelected(true);
    }
}

void InternetFolderWindow::addUrl() {
    auto* field = control<QLineEdit>(kAddressField);
    const std::string address = fieldText(field, 259);
    if (address.empty()) {
        app_.ui.messageBox("Warning", "Please enter a URL.", MessageIcon::Warning);
        return;
    }
    std::vector<std::string> listed;
    for (const InternetStation& station : app_.radio.internetStations)
        listed.push_back(station.url);
    auto* button = control<QPushButton>(kAddUrl);
    button->setEnabled(false);
    offThread([&app = app_, address, listed] { return probeTypedAddress(app, address, listed); },
              [this, field, button](std::vector<TypedAddressEntry> entries) {
                  addProbedStations(app_, entries);
                  showStations(selectedStation());
                  field->clear();
                  button->setEnabled(true);
              });
}

void InternetFolderWindow::search() {
    // The main window's search view, or another window's search, holds the flag.
    if (!claimSearchBusy(app_))
        return;
    auto* button = control<QPushButton>(kSearch);
    button->setText(QStringLiteral("Searching..."));
    const std::string query = fieldText(control<QLineEdit>(kSearchField), 255);
    App& app = app_;
    app_.workers.start([&app, query, alive = std::weak_ptr<int>(alive_), this] {
        std::vector<DirectoryStation> found = searchDirectory(app, query, false);
        app.ui.post([&app, alive, found = std::move(found), this]() mutable {
            releaseSearchBusy(app);
            if (!alive.lock())
                return;
            results_ = std::move(found);
            resultList_->clear();
            for (std::size_t i = 0; i < results_.size(); ++i)
                resultList_->addItem(resultLine(i + 1, results_[i]));
            control<QPushButton>(kSearch)->setText(QStringLiteral("Search"));
        });
    });
}

void InternetFolderWindow::addResult() {
    const int row = selectedRow(resultList_);
    if (row < 0 || static_cast<std::size_t>(row) >= results_.size()) {
        app_.ui.messageBox("No Selection", "Please select a station from the search results.",
                           MessageIcon::Information);
        return;
    }
    auto* button = control<QPushButton>(kAddStation);
    button->setEnabled(false);
    const DirectoryStation result = results_[static_cast<std::size_t>(row)];
    offThread([&app = app_, url = result.url] { return resolveStreamAddress(app, url); },
              [this, result, button](std::string url) {
                  addResolvedStation(app_, result, url);
                  showStations(selectedStation());
                  button->setEnabled(selectedRow(resultList_) >= 0);
              });
}

void InternetFolderWindow::playResult(int row) {
    // The sequencer plays directory results from the shared list: this search becomes it.
    playDirectoryResult(app_, results_, row);
}

void InternetFolderWindow::setTesting(bool testing) {
    testing_ = testing;
    for (int id : {kTestUrl, kTestAll, kExit})
        control<QPushButton>(id)->setEnabled(!testing);
}

void InternetFolderWindow::testOne() {
    const int row = selectedStation();
    if (row < 0) {
        app_.ui.messageBox("Information", "No URL is selected.", MessageIcon::Information);
        return;
    }
    const InternetStation station = app_.radio.internetStations[static_cast<std::size_t>(row)];
    setTesting(true);
    offThread([&app = app_, url = station.url] { return probeStation(app, url); },
              [this, station, row](StationProbe probe) {
                  applyStationTest(app_, station.name, station.url, row, probe);
                  setTesting(false);
                  showStations(selectedStation());
              });
}

void InternetFolderWindow::testAll() {
    if (testing_)
        return;
    setTesting(true);
    statusTimer_->stop();
    const int n = static_cast<int>(app_.radio.internetStations.size());
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QString::number(kProgressBar));
    progress_->setGeometry(10, 745, 660, 20);
    progress_->setRange(0, n);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->show();
    if (!status_) {
        status_ = new QLabel(this);
        status_->setObjectName(QString::number(kStatusLabel));
        status_->setGeometry(10, 770, 660, 20);
        status_->show();
    }
    status_->setText(QStringLiteral("Testing stations..."));
    run_ = TestAllRun{};
    testNext();
}

void InternetFolderWindow::testNext() {
    // The list may have changed while the last station was tested: its length is read again.
    const std::size_t n = app_.radio.internetStations.size();
    const std::size_t i = run_->next;
    if (i > n) {
        finishTestAll();
        return;
    }
    const InternetStation station = app_.radio.internetStations[i - 1];
    status_->setText(
        qtText("Testing (" + std::to_string(i) + "/" + std::to_string(n) + "): " + station.name));
    App& app = app_;
    auto searching = [&app, alive = std::weak_ptr<int>(alive_), this] {
        app.ui.post([alive, this] {
            if (alive.lock())
                status_->setText(QStringLiteral("Searching for updated URL..."));
        });
    };
    offThread([&app, station,
               searching] { return checkStation(app, station.name, station.url, searching); },
              [this, i](StationCheck check) {
                  const std::vector<std::string> messages =
                      applyStationCheck(app_, check, static_cast<int>(i - 1), run_->counts);
                  if (!messages.empty())
                      status_->setText(qtText(messages.back()));
                  progress_->setValue(progress_->value() + 1);
                  showStations(selectedStation());
                  run_->next += 1;
                  testNext();
              });
}

void InternetFolderWindow::finishTestAll() {
    const CheckCounts counts = run_->counts;
    run_.reset();
    status_->setText(qtText("Testing complete. Good: " + std::to_string(counts.good) +
                            ", Bad: " + std::to_string(counts.bad) +
                            ", Updated: " + std::to_string(counts.updated)));
    delete progress_;
    progress_ = nullptr;
    statusTimer_->start(5000);
    setTesting(false);
}

void InternetFolderWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    drawText(painter, {25, 20, 580, 100}, QStringLiteral("Add internet radio URL"), 18);
}

void InternetFolderWindow::closeEvent(QCloseEvent* event) {
    updateInternetStationCount(app_);
    if (stationNamesChanged_)
        stationNamesChanged_();
    saveInternetStations(app_, internetStationsFile(app_));
    event->accept();
}

InternetFolderWindow* openInternetFolderWindow(App& app, QWidget* owner,
                                               std::function<void()> stationNamesChanged) {
    auto* window = new InternetFolderWindow(app, owner, std::move(stationNamesChanged));
    window->show();
    return window;
}

} // namespace tr

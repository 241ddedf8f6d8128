#include "stations/ui/CustomStationWindow.hpp"

#include "app/App.hpp"
#include "audio/DirectorySearch.hpp"
#include "audio/Sequencer.hpp"
#include "library/Library.hpp"
#include "library/TypeAhead.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/Directory.hpp"
#include "radio/Playlist.hpp"
#include "stations/Lifecycle.hpp"
#include "stations/StationList.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <limits>

namespace tr {
namespace {

constexpr int kNameLength = 255;
constexpr int kKeywordsLength = 1023;
constexpr int kSearchLength = 255;
constexpr int kWeightMax = std::numeric_limits<int32_t>::max();

constexpr const char* kNewStation = "New Station";
constexpr const char* kSearchInternet = "Search Internet";

// The five kind weights of the local part, in the order of their rows.
struct KindField {
    const char* label;
    int editId;
    int globalId;
    int y;
    int32_t CustomStation::*weight;
};
constexpr std::array<KindField, 5> kKindFields = {{
    {"Fav Frequency:", 1002, 1102, 140, &CustomStation::rawFav},
    {"MIDI Frequency:", 1003, 1103, 170, &CustomStation::rawMIDI},
    {"MP3 Frequency:", 1004, 1104, 200, &CustomStation::rawMP3},
    {"Tracker Frequency:", 1005, 1105, 230, &CustomStation::rawTracker},
    {"Radio Frequency:", 1006, 1106, 260, &CustomStation::rawRadio},
}};

// The selected row, or -1 (the current row alone may be one that took the focus unselected).
int selectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.front());
}

void selectRow(QListWidget* list, int row) {
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void information(App& app, const char* title, const char* text) {
    app.ui.messageBox(title, text, MessageIcon::Information);
}
void error(App& app, const char* text) {
    app.ui.messageBox("Error", text, MessageIcon::Error);
}

} // namespace

CustomStationWindow::CustomStationWindow(App& app, QWidget* owner,
                                         StationListChanged stationListChanged)
    : DialogWindow(owner, "CustomUserRadioDialogClass", "Custom User Radio Maker", 710, 740),
      app_(app), stationListChanged_(stationListChanged) {
    buildControls();
    connectControls();
    refreshSelector();
    refreshStationList(-1);
    // At creation the kind fields wait for "Local Music Available".
    updateEnabling();
    removeStation_->setEnabled(false);
    addStation_->setEnabled(false);
}

void CustomStationWindow::buildControls() {
    // Every control uses the system's small dialog font, 11 pixels high.
    QFont guiFont;
    guiFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                         QStringLiteral("DejaVu Sans")});
    guiFont.setPixelSize(11);
    setFont(guiFont);
    auto label = [this](const char* text, QRect place, Qt::Alignment align = Qt::AlignLeft) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(place);
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    auto spin = [this](int id, QRect place) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::number(id));
        s->setGeometry(place);
        s->setButtonSymbols(QAbstractSpinBox::NoButtons);
        s->setRange(0, kWeightMax);
        return s;
    };
    auto check = [this](const char* text, int id, QRect place) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setObjectName(QString::number(id));
        c->setGeometry(place);
        return c;
    };
    auto combo = [this](int id, QRect place) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::number(id));
        c->setGeometry(place);
        return c;
    };

    label("Create Custom Radio Station", {10, 10, 660, 30}, Qt::AlignHCenter);
    label("Select Station:", {10, 50, 120, 25});
    selector_ = combo(1020, {130, 50, 200, 25});
    label("Station Name:", {10, 80, 120, 25});
    name_ = addEdit(1001, {130, 80, 200, 25});
    name_->setMaxLength(kNameLength);
    localMusic_ = check("Local Music Available", 1009, {10, 110, 200, 25});
    for (std::size_t i = 0; i < kKindFields.size(); ++i) {
        const KindField& f = kKindFields[i];
        label(f.label, {10, f.y, 130, 25});
        kinds_[i].edit = spin(f.editId, {140, f.y, 60, 25});
        kinds_[i].useGlobal = check("Use Global", f.globalId, {205, f.y, 95, 25});
    }
    label("Song Filter:", {10, 295, 200, 25});
    filter_ = combo(1007, {10, 320, 200, 25});
    filter_->addItems({QStringLiteral("Play All"), QStringLiteral("Favorites Only"),
                       QStringLiteral("Non-Favorites Only")});

    label("Local Frequency:", {340, 50, 130, 25});
    localWeight_ = spin(1008, {470, 50, 200, 25});
    label("Keyword Frequency:", {340, 80, 130, 25});
    keywordWeight_ = spin(1010, {470, 80, 200, 25});
    label("Internet Frequency:", {340, 110, 130, 25});
    internetWeight_ = spin(1011, {470, 110, 200, 25});
    label("Keywords (comma-separated):", {340, 145, 330, 25});
    keywords_ = addEdit(1012, {340, 170, 330, 25});
    keywords_->setMaxLength(kKeywordsLength);
    label("Internet Stations:", {340, 205, 330, 25});
    internetList_ = addList(1013, {340, 230, 330, 100});
    addStation_ = addButton("Add Station", 1014, {340, 340, 100, 30});
    removeStation_ = addButton("Remove Station", 1015, {450, 340, 100, 30});

    label("Search:", {10, 380, 70, 25});
    search_ = addEdit(1016, {80, 380, 400, 25});
    search_->setMaxLength(kSearchLength);
    searchLocal_ = addButton("Search Local", 1017, {10, 410, 100, 30});
    searchInternet_ = addButton(kSearchInternet, 1018, {120, 410, 100, 30});
    addKeyword_ = addButton("Add Keyword", 1023, {230, 410, 100, 30});
    clearResults_ = addButton("Clear Results", 1022, {340, 410, 100, 30});
    results_ = addList(1021, {10, 450, 430, 150});
    label("Radio Stations:", {455, 420, 185, 25});
    stations_ = addList(1026, {455, 450, 185, 150});
    up_ = addButton("Up", 1025, {645, 450, 40, 30});
    down_ = addButton("Down", 1024, {645, 485, 40, 30});
    delete_ = addButton("Del", 1028, {645, 520, 40, 30});
    create_ = addButton("Create/Update Station", 1019, {50, 610, 250, 40});
    close_ = addButton("Close", 1027, {350, 610, 250, 40});
    label("Note: You must click 'Create/Update Station' to create the station before adding any "
          "internet stations.",
          {50, 660, 550, 20});
}

void CustomStationWindow::connectControls() {
    connect(selector_, &QComboBox::activated, this, [this](int item) { chooseStation(item); });
    connect(localMusic_, &QCheckBox::toggled, this, [this] { updateEnabling(); });
    for (KindRow& row : kinds_)
        connect(row.useGlobal, &QCheckBox::toggled, this,
                [this, &row](bool checked) { useGlobalToggled(row, checked); });
    connect(create_, &QPushButton::clicked, this, [this] { createOrUpdate(); });
    connect(delete_, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(up_, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(addStation_, &QPushButton::clicked, this, [this] { addInternetStation(); });
    connect(removeStation_, &QPushButton::clicked, this, [this] { removeInternetStation(); });
    connect(searchLocal_, &QPushButton::clicked, this, [this] { searchLocal(); });
    connect(searchInternet_, &QPushButton::clicked, this, [this] { searchInternet(); });
    connect(addKeyword_, &QPushButton::clicked, this, [this] { addKeyword(); });
    connect(clearResults_, &QPushButton::clicked, this, [this] { clearResults(); });
    connect(results_, &QListWidget::itemSelectionChanged, this,
            [this] { addStation_->setEnabled(selectedRow(results_) >= 0); });
    connect(results_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { playResult(results_->row(item)); });
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
}

// --- The form -----------------------------------------------------------------------------

void CustomStationWindow::setKindValue(KindRow& row, int32_t value) {
    const QSignalBlocker quiet(row.useGlobal);
    const bool global = value == -1;
    row.useGlobal->setChecked(global);
    row.edit->setMinimum(global ? -1 : 0);
    row.edit->setValue(global ? -1 : value);
}

void CustomStationWindow::useGlobalToggled(KindRow& row, bool checked) {
    if (!localMusic_->isChecked())
        return;
    // A checked box shows the -1 that keeps the global weight; clearing it starts from 0.
    row.edit->setMinimum(checked ? -1 : 0);
    row.edit->setValue(checked ? -1 : 0);
    updateEnabling();
}

void CustomStationWindow::updateEnabling() {
    const bool local = localMusic_->isChecked();
    for (KindRow& row : kinds_) {
        row.useGlobal->setEnabled(local);
        row.edit->setEnabled(local && !row.useGlobal->isChecked());
    }
}

void CustomStationWindow::clearForm() {
    name_->clear();
    {
        const QSignalBlocker quiet(localMusic_);
        localMusic_->setChecked(false);
    }
    for (KindRow& row : kinds_)
        setKindValue(row, 0);
    filter_->setCurrentIndex(0);
    localWeight_->setValue(0);
    keywordWeight_->setValue(0);
    internetWeight_->setValue(0);
    keywords_->clear();
    showInternetStations(nullptr);
    create_->setText(QStringLiteral("Create New Station"));
    updateEnabling();
}

void CustomStationWindow::fillForm(const CustomStation& station) {
    name_->setText(qtText(station.name));
    {
        const QSignalBlocker quiet(localMusic_);
        localMusic_->setChecked(station.localMusicAvailable);
    }
    for (std::size_t i = 0; i < kinds_.size(); ++i)
        setKindValue(kinds_[i], station.*kKindFields[i].weight);
    filter_->setCurrentIndex(std::clamp(station.favoriteOnly, 0, 2));
    localWeight_->setValue(station.rawLocalValue);
    keywordWeight_->setValue(station.rawKeyword);
    internetWeight_->setValue(station.rawInternet);
    keywords_->setText(qtText(joinKeywords(station.localMusicKeywords)));
    showInternetStations(&station);
    create_->setText(QStringLiteral("Update Station"));
    updateEnabling();
}

CustomStation CustomStationWindow::readForm() const {
    CustomStation s;
    s.name = stdText(name_->text());
    for (std::size_t i = 0; i < kinds_.size(); ++i)
        s.*kKindFields[i].weight = kinds_[i].edit->value();
    s.favoriteOnly = filter_->currentIndex();
    s.rawLocalValue = localWeight_->value();
    s.localMusicAvailable = localMusic_->isChecked();
    s.rawKeyword = keywordWeight_->value();
    s.rawInternet = internetWeight_->value();
    s.localMusicKeywords = splitKeywords(stdText(keywords_->text()));
    return s;
}

void CustomStationWindow::showInternetStations(const CustomStation* station) {
    internetList_->clear();
    if (station)
        for (const InternetStation& s : station->internetRadioStations)
            internetList_->addItem(qtText(s.name));
    removeStation_->setEnabled(internetList_->count() > 0);
}

// --- The selector and the station list ----------------------------------------------------

void CustomStationWindow::chooseStation(int item) {
    if (item <= 0) {
        chosen_.reset();
        clearForm();
        return;
    }
    // The list may have changed since the selector was filled: the item's name decides.
    const int at = findChosenStation(app_, {stdText(selector_->itemText(item)), item - 1});
    if (at < 0) {
        error(app_, "Invalid station selection.");
        refreshSelector();
        return;
    }
    const CustomStation& station = app_.stations.stationList[static_cast<std::size_t>(at)];
    chosen_ = ChosenStation{station.name, at};
    fillForm(station);
    refreshSelector();
}

void CustomStationWindow::refreshSelector() {
    if (chosen_) {
        chosen_->index = findChosenStation(app_, *chosen_);
        if (chosen_->index < 0) { // deleted: the form becomes a new station's
            chosen_.reset();
            clearForm();
        }
    }
    QStringList items{QString::fromUtf8(kNewStation)};
    for (const CustomStation& s : app_.stations.stationList)
        items << qtText(s.name);
    const QSignalBlocker quiet(selector_);
    bool same = selector_->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = selector_->itemText(i) == items[i];
    if (!same) {
        selector_->clear();
        selector_->addItems(items);
    }
    selector_->setCurrentIndex(chosen_ ? chosen_->index + 1 : 0);
}

void CustomStationWindow::refreshStationList(int selectRowAfter) {
    stations_->clear();
    for (const CustomStation& s : app_.stations.stationList)
        stations_->addItem(qtText(s.name));
    selectRow(stations_, selectRowAfter);
}

void CustomStationWindow::stationListEdited() {
    refreshSelector();
    if (stationListChanged_)
        stationListChanged_(app_);
    app_.display.displayRefreshRequested = true;
}

// --- Commands -----------------------------------------------------------------------------

void CustomStationWindow::createOrUpdate() {
    const CustomStation station = readForm();
    if (station.name.empty()) {
        error(app_, "Please enter a station name.");
        return;
    }
    addOrUpdateStation(app_, station);
    chosen_.reset();
    clearForm();
    refreshStationList(-1);
    stationListEdited();
    saveCustomStations(app_, customStationsFile(app_));
    information(app_, "Success", "Station created/updated successfully!");
}

void CustomStationWindow::deleteSelected() {
    const int row = selectedRow(stations_);
    const int count = static_cast<int>(app_.stations.stationList.size());
    if (row < 0) {
        error(app_, "Please select a custom radio station to delete.");
        return;
    }
    if (count <= 1) {
        error(app_, kLastStationMessage);
        return;
    }
    if (row >= count || !deleteStation(app_, row)) {
        error(app_, "Invalid selection.");
        return;
    }
    refreshStationList(std::min(row, count - 2));
    stationListEdited();
    information(app_, "Success", "Custom radio station deleted successfully.");
}

void CustomStationWindow::moveSelected(int direction) {
    const int row = selectedRow(stations_);
    if (row < 0 || !moveStation(app_, row, direction))
        return;
    refreshStationList(row + direction);
    stationListEdited();
}

void CustomStationWindow::addInternetStation() {
    const int row = selectedRow(results_);
    if (shown_ != Results::Internet || row < 0 ||
        static_cast<std::size_t>(row) >= internetResults_.size()) {
        information(app_, "No Selection", "Please select a station from the search results.");
        return;
    }
    if (!chosen_ || findChosenStation(app_, *chosen_) < 0) {
        information(app_, "No Custom Station", "Please create or select a custom station first.");
        return;
    }
    // A playlist address is downloaded on a worker; the station is added on this thread once
    // it is read, even when the window has closed meanwhile.
    App& app = app_;
    QPointer<CustomStationWindow> self(this);
    app.workers.start(
        [&app, self, station = *chosen_, result = internetResults_[static_cast<std::size_t>(row)]] {
            std::string url = resolveStreamAddress(app, result.url);
            app.ui.post([&app, self, station, result, url = std::move(url)] {
                const OwnStationAdd outcome = addOwnInternetStation(app, station, result, url);
                if (!self)
                    return;
                if (outcome == OwnStationAdd::NoStation)
                    information(app, "No Custom Station",
                                "Please create or select a custom station first.");
                else if (outcome == OwnStationAdd::Duplicate)
                    information(app, "Duplicate Station",
                                "This station is already in your custom station list.");
                else
                    self->internetStationAdded(station);
            });
        });
}

void CustomStationWindow::internetStationAdded(const ChosenStation& station) {
    // The list shows the chosen station's own stations; another station's change does not show.
    const int at = findChosenStation(app_, station);
    if (!chosen_ || at < 0 || findChosenStation(app_, *chosen_) != at)
        return;
    showInternetStations(&app_.stations.stationList[static_cast<std::size_t>(at)]);
}

void CustomStationWindow::removeInternetStation() {
    const int row = selectedRow(internetList_);
    if (row < 0) {
        information(app_, "No Selection", "Please select a station to remove.");
        return;
    }
    if (chosen_)
        removeOwnInternetStation(app_, *chosen_, row, stdText(internetList_->item(row)->text()));
    delete internetList_->takeItem(row);
    const int left = internetList_->count();
    removeStation_->setEnabled(left > 0);
    selectRow(internetList_, std::min(row, left - 1));
    internetWeight_->setValue(left);
}

void CustomStationWindow::searchLocal() {
    const std::string text = stdText(search_->text());
    const uint64_t generation = ++generation_;
    App& app = app_;
    QPointer<CustomStationWindow> self(this);
    app.workers.start([&app, self, text, generation] {
        std::vector<SongRef> found = findSongs(app, text);
        app.ui.post([self, generation, found = std::move(found)]() mutable {
            if (self)
                self->showLocalResults(generation, std::move(found));
        });
    });
}

void CustomStationWindow::searchInternet() {
    // One directory search of the windows at a time, and none while the panel's search is open.
    bool idle = false;
    if (!app_.library.typeAhead.searchBusy.compare_exchange_strong(idle, true))
        return;
    searchInternet_->setText(QStringLiteral("Searching..."));
    const std::string text = stdText(search_->text());
    const uint64_t generation = ++generation_;
    App& app = app_;
    QPointer<CustomStationWindow> self(this);
    app.workers.start([&app, self, text, generation] {
        std::vector<DirectoryStation> found = searchDirectory(app, text, false);
        app.ui.post([&app, self, generation, found = std::move(found)]() mutable {
            // The panel's search, opened meanwhile, keeps the flag.
            TypeAheadState& typeAhead = app.library.typeAhead;
            typeAhead.searchBusy.store(typeAhead.mode.load() != SearchMode::Off);
            if (self)
                self->showInternetResults(generation, std::move(found));
        });
    });
}

void CustomStationWindow::showLocalResults(uint64_t generation, std::vector<SongRef> found) {
    if (generation != generation_)
        return;
    results_->clear();
    const Library& library = app_.library.playlists;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const SongRef& r = found[i];
        std::string title;
        if (r.playlist >= 0 && static_cast<std::size_t>(r.playlist) < library.size()) {
            const auto& songs = library[static_cast<std::size_t>(r.playlist)].songs;
            if (r.song >= 0 && static_cast<std::size_t>(r.song) < songs.size())
                title = songTitleFromPath(songs[static_cast<std::size_t>(r.song)].songPath, 255);
        }
        results_->addItem(QString::number(i + 1) + QStringLiteral(". ") + qtText(title));
    }
    localResults_ = std::move(found);
    internetResults_.clear();
    shown_ = Results::Local;
    addStation_->setEnabled(false);
}

void CustomStationWindow::showInternetResults(uint64_t generation,
                                              std::vector<DirectoryStation> found) {
    searchInternet_->setText(QString::fromUtf8(kSearchInternet));
    if (generation != generation_)
        return;
    results_->clear();
    for (const DirectoryStation& s : found)
        results_->addItem(qtText(s.name));
    internetResults_ = std::move(found);
    localResults_.clear();
    shown_ = Results::Internet;
    addStation_->setEnabled(false);
}

void CustomStationWindow::addKeyword() {
    const QString text = search_->text();
    if (text.isEmpty())
        return;
    QString keywords = keywords_->text();
    if (!keywords.isEmpty())
        keywords += QStringLiteral(", ");
    keywords_->setText((keywords + text).left(kKeywordsLength));
    search_->clear();
}

void CustomStationWindow::clearResults() {
    ++generation_; // a search still running lists nothing when it ends
    results_->clear();
    search_->clear();
    localResults_.clear();
    internetResults_.clear();
    shown_ = Results::None;
    addStation_->setEnabled(false);
}

void CustomStationWindow::playResult(int row) {
    if (row < 0)
        return;
    const auto at = static_cast<std::size_t>(row);
    if (shown_ == Results::Local && at < localResults_.size())
        playLibrarySong(app_, localResults_[at].playlist, localResults_[at].song);
    else if (shown_ == Results::Internet && at < internetResults_.size())
        playDirectoryResult(app_, internetResults_, row);
}

CustomStationWindow* openCustomStationEditor(App& app, QWidget* owner,
                                             StationListChanged stationListChanged) {
    auto* window = new CustomStationWindow(app, owner, stationListChanged);
    window->show();
    return window;
}

} // namespace tr

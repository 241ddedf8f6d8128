#pragma once
// The "Custom User Radio Maker" window: creates, edits, orders and deletes the entries of the
// station list, and fills the chosen station's own internet stations from a directory search.
// The form changes nothing until "Create/Update Station"; the chosen station's internet
// stations, "Del", "Up" and "Down" act on the list at once. Its searches run on workers and
// keep their results in the window; a window closed meanwhile is left alone.

#include "library/Search.hpp"
#include "platform/ui/qt/DialogWindow.hpp"
#include "radio/RadioTypes.hpp"
#include "stations/StationEditor.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace tr {

struct App;
struct CustomStation;

// Rebuilds what the panel lists from the station list (the window layer above knows how).
using StationListChanged = void (*)(App& app);

class CustomStationWindow final : public DialogWindow {
    Q_OBJECT
public:
    CustomStationWindow(App& app, QWidget* owner, StationListChanged stationListChanged);

private:
    struct KindRow {
        QSpinBox* edit;
        QCheckBox* useGlobal;
    };
    enum class Results { None, Local, Internet };

    void buildControls();
    void connectControls();

    // The form.
    void clearForm();
    void fillForm(const CustomStation& station);
    CustomStation readForm() const;
    void setKindValue(KindRow& row, int32_t value);
    void useGlobalToggled(KindRow& row, bool checked);
    void updateEnabling();
    void showInternetStations(const CustomStation* station);

    // The station selector and the "Radio Stations:" list, after the list has changed.
    void chooseStation(int item);
    void refreshSelector();
    void refreshStationList(int selectRow);
    void stationListEdited();

    // Commands.
    void createOrUpdate();
    void deleteSelected();
    void moveSelected(int direction);
    void addInternetStation();
    void removeInternetStation();
    void searchLocal();
    void searchInternet();
    void addKeyword();
    void clearResults();
    void playResult(int row);

    // Completions posted by the search workers; `generation` names the search.
    void showLocalResults(uint64_t generation, std::vector<SongRef> found);
    void showInternetResults(uint64_t generation, std::vector<DirectoryStation> found);
    void internetStationAdded(const ChosenStation& station);

    App& app_;
    StationListChanged stationListChanged_;
    std::optional<ChosenStation> chosen_; // the selector's station; none for "New Station"

    QComboBox* selector_ = nullptr;
    QLineEdit* name_ = nullptr;
    QCheckBox* localMusic_ = nullptr;
    std::array<KindRow, 5> kinds_{};
    QComboBox* filter_ = nullptr;
    QSpinBox* localWeight_ = nullptr;
    QSpinBox* keywordWeight_ = nullptr;
    QSpinBox* internetWeight_ = nullptr;
    QLineEdit* keywords_ = nullptr;
    QListWidget* internetList_ = nullptr;
    QPushButton* addStation_ = nullptr;
    QPushButton* removeStation_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* searchLocal_ = nullptr;
    QPushButton* searchInternet_ = nullptr;
    QPushButton* addKeyword_ = nullptr;
    QPushButton* clearResults_ = nullptr;
    QListWidget* results_ = nullptr;
    QListWidget* stations_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* close_ = nullptr;

    // What the results list shows: the window's own copy of the last search's results.
    Results shown_ = Results::None;
    std::vector<SongRef> localResults_;
    std::vector<DirectoryStation> internetResults_;
    uint64_t generation_ = 0; // of the last search started (or of "Clear Results")
};

// Opens a new window owned by `owner` and returns it.
CustomStationWindow* openCustomStationEditor(App& app, QWidget* owner,
                                             StationListChanged stationListChanged);

} // namespace tr

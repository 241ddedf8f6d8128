#pragma once
// The "Internet Folder Information" window: the user's internet station list, edited, tested
// and filled from the radio directory. Its network work (probes, playlist downloads, directory
// searches) runs on the App's workers; their answers come back to this window on the
// user-interface thread and are dropped once it has closed.

#include "platform/ui/qt/DialogWindow.hpp"
#include "radio/RadioTypes.hpp"
#include "radio/StationCheck.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QTimer;

namespace tr {

struct App;

class InternetFolderWindow final : public DialogWindow {
    Q_OBJECT
public:
    // `stationNamesChanged` rebuilds the panel's station names; it runs when the window closes.
    InternetFolderWindow(App& app, QWidget* owner, std::function<void()> stationNamesChanged);

    // A "Test URL" or "Test All URL's" is running.
    bool testRunning() const { return testing_; }
    // This window's own copy of its last directory search.
    const std::vector<DirectoryStation>& searchResults() const { return results_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addUrl();
    void search();
    void addResult();
    void playResult(int row);
    void testOne();
    void testAll();
    void testNext();
    void finishTestAll();
    void setTesting(bool testing);

    // Refills the station list; `select` becomes the selected row (-1: none).
    void showStations(int select);
    int selectedStation() const;

    // Runs `work` on a worker of the App, then `done` with its result on the user-interface
    // thread, unless the window has closed by then.
    template <typename Work, typename Done> void offThread(Work work, Done done);

    App& app_;
    std::function<void()> stationNamesChanged_;
    // Expires with the window: posted answers check it on the user-interface thread.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<DirectoryStation> results_;
    bool testing_ = false;
    struct TestAllRun {
        std::size_t next = 1; // the station tested next, counting from 1
        CheckCounts counts;
    };
    std::optional<TestAllRun> run_;
    QListWidget* stations_;
    QListWidget* resultList_;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* statusTimer_;
};

// Opens a new window owned by `owner` and returns it.
InternetFolderWindow* openInternetFolderWindow(App& app, QWidget* owner,
                                               std::function<void()> stationNamesChanged);

} // namespace tr

#pragma once
// The "Caching Audiobooks" window of a scan: a bar, the status line and the percentage, read
// every 100 ms from the scan's shared progress by a timer on the user-interface thread (the
// scan's worker never touches a widget), and a "Close" button that can cancel the display.

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace tr {

struct App;
struct ScanProgress;

class ScanProgressDialog final : public QDialog {
    Q_OBJECT
public:
    ScanProgressDialog(App& app, QWidget* owner);

    // Once a timer tick: what the window shows now.
    void refresh();
    QString statusText() const;
    QString percentText() const;
    bool busyBar() const; // the bar runs its busy animation (while counting)
    int barValue() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // True when the window may close: no scan runs, or the user cancels its display.
    bool mayClose();

    App& app_;
    std::shared_ptr<ScanProgress> progress_;
    QProgressBar* bar_;
    QLabel* status_;
    QLabel* percent_;
    QTimer* timer_;
    bool marquee_ = false;
    bool finishing_ = false;
};

// Makes every scan with a window open one, owned by `owner`.
void installScanProgressWindow(App& app, QWidget* owner);

} // namespace tr

#pragma once
// The player's single top-level window.

#include <QMainWindow>

namespace tr {

struct App;

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(App& app);

    // The client size the window starts with: the smaller of 1250 and 0.9 x the screen width,
    // and of 458 and 0.9 x the screen height.
    static QSize initialClientSize(QSize screen);

    // Saves everything once and quits: the way out shared by every exit.
    void exitPlayer();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    App& app_;
};

} // namespace tr

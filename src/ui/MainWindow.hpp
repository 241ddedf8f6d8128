#pragma once
// The player's single top-level window: the menu bar, the drawn panel, the six timers, the
// hotkeys and the system keys. Its events become calls on the dispatch tables (Commands.hpp).

#include "ui/Commands.hpp"
#include "ui/PanelControls.hpp"

#include <QMainWindow>

#include <map>

class QTimer;

namespace tr {

struct App;
class KeyService;
class PanelWidget;

class MainWindow final : public QMainWindow, public WindowControl {
    Q_OBJECT
public:
    MainWindow(App& app, KeyService& keys);
    ~MainWindow() override;

    // The client size the window starts with: the smaller of 1250 and 0.9 x the screen width,
    // and of 458 and 0.9 x the screen height.
    static QSize initialClientSize(QSize screen);

    // Builds the menu bar from the menu table and attaches it.
    void buildMainMenu();

    // Saves everything once and quits: the way out of the close box and the signals.
    void exitPlayer();

    PanelWidget& panel() { return *panel_; }
    WindowContext& context() { return ctx_; }
    // What the panel's controls and the shared actions ask of this window.
    ControlHost& controls() { return controls_; }

    // WindowControl
    void invalidate(PixelRect r) override;
    void invalidateAll() override;
    void startTimer(int id, int ms) override;
    void stopTimer(int id) override;
    bool isBorderless() const override;
    void toggleBorderless() override;
    void quit() override;
    void openWindow(OptionWindow window) override;

    bool timerActive(int id) const;

protected:
    // While a search is typed, keeps the menu bar's Alt navigation and its Alt mnemonics from
    // taking the keys (installed on the application, so it sees them before the menu bar).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QTimer* timer(int id);

    App& app_;
    KeyService& keys_;
    WindowContext ctx_;
    PanelWidget* panel_;
    WindowControlHost controls_;
    std::map<int, QTimer*> timers_;
};

} // namespace tr

#pragma once
// The "Hotkey Options" window: the key and the controller input of every action, the toggle
// button and its latch, the volume toggle levels, the rumble options, the connected controllers
// and the input being pressed. Key captures and controller choices change the bindings at once;
// "Save" writes hotkeyConfig.json and grabs the keys again.

#include "input/Controllers.hpp"
#include "platform/ui/qt/DialogWindow.hpp"

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTimer;

namespace tr {

struct App;

// What the window shows of the game controllers and asks of them.
struct ControllerView {
    std::function<int()> count;                      // devices found at the last opening
    std::function<std::vector<std::string>()> names; // the open slots' names, slot 0 first
    std::function<PadType()> type;                   // the first open pad's, for its lists
    std::function<int()> pressed;      // the input held on slot 0 as a list entry minus one, or -1
    std::function<void()> open, close; // open and close every controller
};

// Control numbers: a row's controls are its base + the binding number.
inline constexpr int kKeyFieldBase = 1000, kCtrlBase = 1100, kAltBase = 1200, kShiftBase = 1300,
                     kPadListBase = 1400;
inline constexpr int kToggleList = 1450, kLatchMode = 1500, kLatchTime = 1501, kVolumeMin = 1502,
                     kVolumeMax = 1503, kRumbleOff = 1504, kRumbleOn = 1505, kRumbleTime = 1506,
                     kToggleRumbleOff = 1507, kToggleRumbleOn = 1508, kToggleRumbleTime = 1509,
                     kSaveButton = 2000, kDisableButton = 2001, kRefreshButton = 2002,
                     kExitButton = 2003;

// The entries of a controller list for a pad of this type, "None" first: the 21 buttons, then
// the two triggers. Only "None" without a controller.
std::vector<std::string> controllerEntries(PadType type, bool withController);

class HotkeyWindow final : public DialogWindow {
    Q_OBJECT
public:
    HotkeyWindow(App& app, ControllerView controllers, QWidget* owner);

    // Refills the controller lists from the controllers now open.
    void fillControllerLists();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void save();
    int pressedLineY() const;

    App& app_;
    ControllerView controllers_;
    std::vector<std::string> names_;
    std::vector<std::string>
        entries_; // the controller lists' entries // the open controllers, as last read
    QTimer* timer_;
};

HotkeyWindow* openHotkeyOptions(App& app, ControllerView controllers, QWidget* owner);

} // namespace tr

#pragma once
// The "Radio Options" window: the global kind weights and play times of the station draw, the
// fade time, the no-repeat window, the soundfont rotation and the audiobook speed and play
// times. Every change goes into the live settings at once; the settings file is written at
// exit. Beside the weights, each kind's share of their total.

#include "platform/ui/qt/DialogWindow.hpp"

#include <vector>

class QLabel;
class QSpinBox;

namespace tr {

struct App;

class RadioOptionsWindow final : public DialogWindow {
    Q_OBJECT
public:
    RadioOptionsWindow(App& app, QWidget* owner);

private:
    void showShares();
    // "Exit": every field once more into its setting (not the no-repeat window and the two
    // book times), then the window closes.
    void exitWindow();

    App& app_;
    std::vector<QSpinBox*> fields_; // in the order of the field table
    std::vector<QLabel*> shares_;   // MIDI, MP3, tracker, favourite, radio, book speed
};

// Opens a new window owned by `owner` and returns it.
RadioOptionsWindow* openRadioOptions(App& app, QWidget* owner);

} // namespace tr

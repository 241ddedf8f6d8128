#pragma once
// The "Visual Options" window: the panel's three colours, the window and texture opacities, the
// colour scheme, the two textures, the random-scheme and auto-borderless switches and the
// borderless state. Every control writes the live settings at once; nothing is saved until the
// exit. Several of these windows may be open; each writes the same settings.

#include "platform/ui/qt/DialogWindow.hpp"

#include <functional>

class QComboBox;
class QSpinBox;

namespace tr {

struct App;

// What the window asks of the main window.
struct VisualOptionsHost {
    std::function<void()> toggleBorderless;
    std::function<void(int alpha)> setWindowAlpha; // 80 to 255
};

class VisualOptionsWindow final : public DialogWindow {
    Q_OBJECT
public:
    VisualOptionsWindow(App& app, QWidget* owner, VisualOptionsHost host);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addColourFields();
    void addLists();
    void addButtons();
    // The fields and lists show the live colours: a list selects the entry that matches them, or
    // none.
    void showColours();
    void applyScheme(int index);
    void colourChanged();

    App& app_;
    VisualOptionsHost host_;
    bool writingFields_ = false; // a palette choice is filling its three fields
};

VisualOptionsWindow* openVisualOptionsWindow(App& app, QWidget* owner, VisualOptionsHost host);

} // namespace tr

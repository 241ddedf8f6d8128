#include "input/ui/HotkeyWindow.hpp"

#include "app/App.hpp"
#include "common/Paths.hpp"
#include "input/Hotkeys.hpp"
#include "input/Lifecycle.hpp"
#include "platform/keys/Keys.hpp"

#include <SDL_gamecontroller.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cmath>

namespace tr {
namespace {

// The rows of the actions that have a key field, top to bottom.
constexpr int kRowBindings[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr int kButtonCount = 21;

int rowY(size_t row) {
    return 30 + 30 * static_cast<int>(row);
}

// Qt's key to the virtual-key code, for key events that carry no X key code (no X display).
// Digits and letters are their own codes; a shifted digit is its digit key.
int virtualKeyOfQtKey(const QKeyEvent& e) {
    const int key = e.key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    static const std::pair<int, int> table[] = {
        {Qt::Key_ParenRight, '0'},    {Qt::Key_Exclam, '1'},      {Qt::Key_At, '2'},
        {Qt::Key_NumberSign, '3'},    {Qt::Key_Dollar, '4'},      {Qt::Key_Percent, '5'},
        {Qt::Key_AsciiCircum, '6'},   {Qt::Key_Ampersand, '7'},   {Qt::Key_Asterisk, '8'},
        {Qt::Key_ParenLeft, '9'},     {Qt::Key_Backspace, 0x08},  {Qt::Key_Tab, 0x09},
        {Qt::Key_Backtab, 0x09},      {Qt::Key_Return, 0x0D},     {Qt::Key_Enter, 0x0D},
        {Qt::Key_Shift, 0x10},        {Qt::Key_Control, 0x11},    {Qt::Key_Alt, 0x12},
        {Qt::Key_Pause, 0x13},        {Qt::Key_CapsLock, 0x14},   {Qt::Key_Escape, 0x1B},
        {Qt::Key_Space, 0x20},        {Qt::Key_PageUp, 0x21},     {Qt::Key_PageDown, 0x22},
        {Qt::Key_End, 0x23},          {Qt::Key_Home, 0x24},       {Qt::Key_Left, 0x25},
        {Qt::Key_Up, 0x26},           {Qt::Key_Right, 0x27},      {Qt::Key_Down, 0x28},
        {Qt::Key_Insert, 0x2D},       {Qt::Key_Delete, 0x2E},     {Qt::Key_Meta, 0x5B},
        {Qt::Key_Menu, 0x5D},         {Qt::Key_NumLock, 0x90},    {Qt::Key_ScrollLock, 0x91},
        {Qt::Key_Semicolon, 0xBA},    {Qt::Key_Colon, 0xBA},      {Qt::Key_Equal, 0xBB},
        {Qt::Key_Plus, 0xBB},         {Qt::Key_Comma, 0xBC},      {Qt::Key_Less, 0xBC},
        {Qt::Key_Minus, 0xBD},        {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE},
        {Qt::Key_Greater, 0xBE},      {Qt::Key_Slash, 0xBF},      {Qt::Key_Question, 0xBF},
        {Qt::Key_QuoteLeft, 0xC0},    {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
        {Qt::Key_BraceLeft, 0xDB},    {Qt::Key_Backslash, 0xDC},  {Qt::Key_Bar, 0xDC},
        {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
        {Qt::Key_QuoteDbl, 0xDE},
    };
    for (const auto& [qt, vk] : table)
        if (key == qt)
            return vk;
    return 0;
}

// Shift, Control, Alt and the logo keys: held with a key, never a hotkey by themselves.
bool isModifierKey(int vk) {
    return vk == 0x10 || vk == 0x11 || vk == 0x12 || vk == 0x5B || vk == 0x5C ||
           (vk >= 0xA0 && vk <= 0xA5);
}

// A binding's key field: focused, it waits for the next key and binds it.
class KeyField final : public QLineEdit {
public:
    KeyField(App& app, int binding, QWidget* parent)
        : QLineEdit(parent), app_(app), binding_(binding) {
        setReadOnly(true); // typed characters never become the field's text
        showKey();
    }
    void showKey() {
        const int vk = app_.input.bindings[static_cast<size_t>(binding_)].vkKey;
        setText(vk != 0 ? qtText(keyName(vk, app_.input.keys)) : QString());
    }

protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        waiting_ = true;
        setText(QStringLiteral("Press a key..."));
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        if (waiting_) {
            waiting_ = false;
            showKey();
        }
    }
    // While waiting, Tab is a key to bind, not a move to the next field.
    bool event(QEvent* e) override {
        if (waiting_ && e->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent*>(e));
            return true;
        }
        return QLineEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!waiting_) {
            QLineEdit::keyPressEvent(e);
            return;
        }
        e->accept();
        const int vk = capturedKey(*e);
        if (vk == 0 || isModifierKey(vk))
            return; // a bare modifier: still waiting for the key it goes with
        app_.input.bindings[static_cast<size_t>(binding_)].vkKey = vk;
        waiting_ = false;
        showKey();
    }

private:
    // The key as our grabs name it: from the X key code where there is one, so the key bound
    // is the key grabbed (Shift+1 is "1"), else from Qt's key.
    int capturedKey(const QKeyEvent& e) const {
        if (const KeyService* keys = app_.input.keys; keys && e.nativeScanCode() != 0)
            if (const int vk = keys->virtualKeyOfKeycode(e.nativeScanCode()))
                return vk;
        return virtualKeyOfQtKey(e);
    }

    App& app_;
    int binding_;
    bool waiting_ = false;
};

QSpinBox* addSpin(QWidget* parent, int id, QRect place, int low, int high, int value, bool typed) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::number(id));
    spin->setGeometry(place);
    spin->setRange(low, high);
    spin->setValue(std::clamp(value, low, high));
    if (!typed) // the arrows only
        spin->findChild<QLineEdit*>()->setReadOnly(true);
    return spin;
}

QCheckBox* addCheck(QWidget* parent, int id, const char* text, QRect place, bool checked) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::number(id));
    box->setGeometry(place);
    box->setChecked(checked);
    return box;
}

// "Off" and "On" kept opposite, the setting true exactly when "On" is checked.
void addOffOn(QWidget* parent, int offId, int onId, int y, bool& setting) {
    QCheckBox* off = addCheck(parent, offId, "Off", {150, y, 60, 20}, !setting);
    QCheckBox* on = addCheck(parent, onId, "On", {220, y, 60, 20}, setting);
    QObject::connect(off, &QCheckBox::clicked, parent, [off, on, &setting] {
        on->setChecked(!off->isChecked());
        setting = on->isChecked();
    });
    QObject::connect(on, &QCheckBox::clicked, parent, [off, on, &setting] {
        off->setChecked(!on->isChecked());
        setting = on->isChecked();
    });
}

// The list entry of a binding's controller input: button n is n + 1, the triggers follow.
int entryOf(const HotkeyBinding& b, bool triggers) {
    if (b.gameControllerButton >= 0 && b.gameControllerButton < kButtonCount)
        return b.gameControllerButton + 1;
    if (triggers && b.gameControllerTrigger == 4)
        return kButtonCount + 1;
    if (triggers && b.gameControllerTrigger == 5)
        return kButtonCount + 2;
    return 0;
}

} // namespace

std::vector<std::string> controllerEntries(PadType kind, bool withController) {
    std::vector<std::string> entries{"None"};
    if (!withController)
        return entries;
    static const char* xbox[] = {"A",
                                 "B",
                                 "X",
                                 "Y",
                                 "Back",
                                 "Guide",
                                 "Start",
                                 "Left Stick",
                                 "Right Stick",
                                 "Left Shoulder",
                                 "Right Shoulder",
                                 "DPad Up",
                                 "DPad Down",
                                 "DPad Left",
                                 "DPad Right"};
    static const char* playStation[] = {"Cross", "Circle",  "Square",    "Triangle",  "Select",
                                        "PS",    "Start",   "L3",        "R3",        "L1",
                                        "R1",    "DPad Up", "DPad Down", "DPad Left", "DPad Right"};
    for (int n = 0; n < kButtonCount; ++n) {
        if (kind == PadType::Generic) {
            const char* name =
                SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(n));
            entries.emplace_back(name ? name : "Unknown Button");
        } else if (n < 15) {
            entries.emplace_back(kind == PadType::Xbox ? xbox[n] : playStation[n]);
        } else {
            entries.emplace_back("Invalid");
        }
    }
    switch (kind) {
    case PadType::Xbox:
        entries.insert(entries.end(), {"LT", "RT"});
        break;
    case PadType::PlayStation:
        entries.insert(entries.end(), {"L2", "R2"});
        break;
    case PadType::Generic:
        entries.insert(entries.end(), {"Left Trigger", "Right Trigger"});
        break;
    }
    return entries;
}

HotkeyWindow::HotkeyWindow(App& app, ControllerView controllers, QWidget* owner)
    : DialogWindow(owner, "CustomHotKeyDialogClass", "Hotkey Options", 700, 1000), app_(app),
      controllers_(std::move(controllers)), timer_(new QTimer(this)) {
    // The stored bindings, read again; a short list grows to every action's row.
    loadHotkeyBindingsWithFallback(app_);
    if (app_.input.bindings.size() < static_cast<size_t>(kBindingCount))
        app_.input.bindings.resize(kBindingCount);
    connect(timer_, &QTimer::timeout, this, [this] { update(5, pressedLineY(), 305, 40); });
    timer_->start(100);

    MusicSettings& s = app_.settings;
    for (size_t row = 0; row < std::size(kRowBindings); ++row) {
        const int n = kRowBindings[row], y = rowY(row);
        const HotkeyBinding& b = app_.input.bindings[static_cast<size_t>(n)];
        auto* field = new KeyField(app_, n, this);
        field->setObjectName(QString::number(kKeyFieldBase + n));
        field->setGeometry(180, y, 100, 20);
        addCheck(this, kCtrlBase + n, "Ctrl", {300, y, 65, 20}, b.ctrl);
        addCheck(this, kAltBase + n, "Alt", {370, y, 55, 20}, b.alt);
        addCheck(this, kShiftBase + n, "Shift", {430, y, 70, 20}, b.shift);
        auto* list = new QComboBox(this);
        list->setObjectName(QString::number(kPadListBase + n));
        list->setGeometry(510, y, 140, 22);
        connect(list, &QComboBox::activated, this, [this, n](int entry) {
            HotkeyBinding& bound = app_.input.bindings[static_cast<size_t>(n)];
            bound.gameControllerButton = entry >= 1 && entry <= kButtonCount ? entry - 1 : -1;
            bound.gameControllerTrigger = entry == kButtonCount + 1   ? 4
                                          : entry == kButtonCount + 2 ? 5
                                                                      : -1;
        });
    }

    auto* toggle = new QComboBox(this);
    toggle->setObjectName(QString::number(kToggleList));
    toggle->setGeometry(180, 600, 140, 22);
    connect(toggle, &QComboBox::activated, this, [this](int entry) {
        app_.input.bindings[kToggleAction].gameControllerButton = entry - 1;
    });
    QCheckBox* latch =
        addCheck(this, kLatchMode, "Latch mode", {330, 600, 120, 20}, s.toggleLatchMode);
    connect(latch, &QCheckBox::toggled, this, [&s](bool on) { s.toggleLatchMode = on; });
    QSpinBox* latchTime =
        addSpin(this, kLatchTime, {460, 600, 80, 25}, 0, 10000, s.toggleLatchDurationMs, true);
    connect(latchTime, &QSpinBox::valueChanged, this,
            [&s](int ms) { s.toggleLatchDurationMs = ms; });

    QSpinBox* low = addSpin(this, kVolumeMin, {200, 630, 50, 20}, 0, 100,
                            static_cast<int>(std::lround(s.lowVolume * 100)), false);
    connect(low, &QSpinBox::valueChanged, this,
            [&s](int v) { s.lowVolume = static_cast<float>(v) / 100.0f; });
    QSpinBox* high = addSpin(this, kVolumeMax, {350, 630, 50, 20}, 0, 100,
                             static_cast<int>(std::lround(s.highVolume * 100)), false);
    connect(high, &QSpinBox::valueChanged, this,
            [&s](int v) { s.highVolume = static_cast<float>(v) / 100.0f; });

    addOffOn(this, kRumbleOff, kRumbleOn, 660, s.useRumble);
    QSpinBox* rumble = addSpin(this, kRumbleTime, {350, 660, 55, 20}, 0, 5000, s.rumbleTime, false);
    connect(rumble, &QSpinBox::valueChanged, this, [&s](int ms) { s.rumbleTime = ms; });
    addOffOn(this, kToggleRumbleOff, kToggleRumbleOn, 690, s.useRumbleToggle);
    QSpinBox* toggleRumble =
        addSpin(this, kToggleRumbleTime, {350, 690, 55, 20}, 0, 5000, s.rumbleTimeToggle, false);
    connect(toggleRumble, &QSpinBox::valueChanged, this, [&s](int ms) { s.rumbleTimeToggle = ms; });

    QPushButton* saveButton = addButton("Save", kSaveButton, {500, 640, 150, 30});
    saveButton->setDefault(true);
    connect(saveButton, &QPushButton::clicked, this, &HotkeyWindow::save);
    connect(addButton("Disable Joystick", kDisableButton, {500, 690, 150, 30}),
            &QPushButton::clicked, this, [this] {
                if (controllers_.close)
                    controllers_.close();
                update();
            });
    connect(addButton("Refresh Joystick", kRefreshButton, {500, 740, 150, 30}),
            &QPushButton::clicked, this, [this] {
                if (controllers_.close)
                    controllers_.close();
                if (controllers_.open)
                    controllers_.open();
                fillControllerLists();
                update();
            });
    connect(addButton("Exit", kExitButton, {500, 790, 150, 30}), &QPushButton::clicked, this,
            &QWidget::close);
    fillControllerLists();
}

void HotkeyWindow::fillControllerLists() {
    names_ = controllers_.names ? controllers_.names() : std::vector<std::string>{};
    const PadType type = controllers_.type ? controllers_.type() : PadType::Generic;
    entries_ = controllerEntries(type, !names_.empty());
    const std::vector<std::string>& entries = entries_;
    QStringList all;
    for (const std::string& e : entries)
        all << qtText(e);
    for (int n : kRowBindings) {
        auto* list = control<QComboBox>(kPadListBase + n);
        list->clear();
        list->addItems(all);
        const int entry = entryOf(app_.input.bindings[static_cast<size_t>(n)], true);
        list->setCurrentIndex(entry < list->count() ? entry : 0);
    }
    // The toggle is a button: the trigger entries are left out of its list.
    auto* toggle = control<QComboBox>(kToggleList);
    toggle->clear();
    toggle->addItems(all.mid(0, names_.empty() ? 1 : kButtonCount + 1));
    const int entry = entryOf(app_.input.bindings[kToggleAction], false);
    toggle->setCurrentIndex(entry < toggle->count() ? entry : 0);
}

void HotkeyWindow::save() {
    for (int n : kRowBindings) {
        HotkeyBinding& b = app_.input.bindings[static_cast<size_t>(n)];
        b.ctrl = control<QCheckBox>(kCtrlBase + n)->isChecked();
        b.alt = control<QCheckBox>(kAltBase + n)->isChecked();
        b.shift = control<QCheckBox>(kShiftBase + n)->isChecked();
    }
    saveHotkeyBindings(app_, joinPath(app_.paths.dataFolder, "hotkeyConfig.json"));
    reregisterGlobalHotkeys(app_);
    close();
}

int HotkeyWindow::pressedLineY() const {
    return 740 + 20 * static_cast<int>(names_.size());
}

void HotkeyWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    auto text = [&](int x, int y, int w, const QString& t) {
        drawText(painter, {x, y, w, 20}, t, 16, false, Qt::AlignLeft | Qt::AlignTop);
    };
    text(150, 7, 200, QStringLiteral("Key Board"));
    text(480, 7, 200, QStringLiteral("Game Controller"));
    for (size_t row = 0; row < std::size(kRowBindings); ++row)
        text(5, rowY(row), 170, QString::fromUtf8(actionCaption(kRowBindings[row])));
    text(5, 600, 170, QStringLiteral("Joysitck Toggle:"));
    text(550, 602, 40, QStringLiteral("ms"));
    text(5, 630, 140, QStringLiteral("Volume Toggle:"));
    text(150, 630, 45, QStringLiteral("Min:"));
    text(300, 630, 45, QStringLiteral("Max:"));
    text(5, 660, 140, QStringLiteral("Button Rumble:"));
    text(300, 660, 45, QStringLiteral("Time:"));
    text(5, 690, 140, QStringLiteral("Toggle Rumble:"));
    text(300, 690, 45, QStringLiteral("Time:"));
    const int count = controllers_.count ? controllers_.count() : static_cast<int>(names_.size());
    text(5, 720, 480, QStringLiteral("Number of Game Contorllers Detected %1").arg(count));
    int y = 740;
    for (const std::string& name : names_) {
        text(5, y, 480, QStringLiteral("Controller 1: %1").arg(qtText(name)));
        y += 20;
    }
    // The held input named as in the lists (those of the first pad: slot 0 when it is open).
    const int held = controllers_.pressed ? controllers_.pressed() : -1;
    const std::string pressed =
        held >= 0 && std::size_t(held) + 1 < entries_.size() ? entries_[std::size_t(held) + 1] : "";
    text(5, y, 480, QStringLiteral("Current Joystick 1 Buton Pressed: %1").arg(qtText(pressed)));
    // What the session's keys cannot do (no portal, Wayland), under the buttons.
    if (const KeyService* keys = app_.input.keys) {
        const std::string limits = keys->limitations();
        if (!limits.empty())
            drawText(painter, {5, 840, 690, 150}, qtText(limits), 16);
    }
}

HotkeyWindow* openHotkeyOptions(App& app, ControllerView controllers, QWidget* owner) {
    auto* window = new HotkeyWindow(app, std::move(controllers), owner);
    window->show();
    return window;
}

} // namespace tr

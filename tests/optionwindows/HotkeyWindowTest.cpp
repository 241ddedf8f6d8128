// The "Hotkey Options" window driven through its key fields, lists, number fields and buttons,
// with a recording key service and controllers the test names.

#include "optionwindows/WindowFixture.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "input/Bindings.hpp"
#include "input/ui/HotkeyWindow.hpp"
#include "platform/keys/Keys.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace tr::test {
namespace {

class HotkeyWindowTest : public ::testing::Test {
protected:
    HotkeyWindowTest() {
        qtApp();
        app.paths.dataFolder = dir.str();
        app.input.keys = &keys;
    }
    ~HotkeyWindowTest() override { delete window.data(); }

    HotkeyWindow& open() {
        // The first pad's type from its name, as a pad that reports none is told.
        auto type = [this] {
            if (pads.empty())
                return PadType::Generic;
            if (pads[0].find("Xbox") != std::string::npos)
                return PadType::Xbox;
            if (pads[0].find("DualShock") != std::string::npos)
                return PadType::PlayStation;
            return PadType::Generic;
        };
        ControllerView view{[this] { return static_cast<int>(pads.size()); },
                            [this] { return pads; },
                            type,
                            [] { return 0; }, // button 0 held
                            [this] { ++opens; },
                            [this] { ++closes; }};
        window = openHotkeyOptions(app, view, nullptr);
        window->activateWindow(); // so that a field given the focus gets it
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return *window;
    }
    QLineEdit& field(int binding) { return *window->control<QLineEdit>(kKeyFieldBase + binding); }
    QComboBox& padList(int id) { return *window->control<QComboBox>(id); }
    void choose(int listId, int entry) {
        padList(listId).setCurrentIndex(entry);
        Q_EMIT padList(listId).activated(entry);
    }
    QSpinBox& spin(int id) { return *window->control<QSpinBox>(id); }
    QCheckBox& check(int id) { return *window->control<QCheckBox>(id); }
    std::string stored() const { return readFile(dir.path() / "hotkeyConfig.json"); }

    TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 7u};
    RecordingKeys keys;
    std::vector<std::string> pads;
    int opens = 0, closes = 0;
    QPointer<HotkeyWindow> window;
};

TEST_F(HotkeyWindowTest, LaysItsControlsOut) {
    open();
    EXPECT_EQ(window->objectName(), "CustomHotKeyDialogClass");
    EXPECT_EQ(window->windowTitle(), "Hotkey Options");
    EXPECT_EQ(window->size(), QSize(700, 1000));
    EXPECT_EQ(field(0).geometry(), QRect(180, 30, 100, 20));
    EXPECT_EQ(field(11).geometry(), QRect(180, 330, 100, 20)); // the toggle has no row here
    EXPECT_EQ(field(19).geometry(), QRect(180, 570, 100, 20));
    EXPECT_EQ(window->control<QLineEdit>(kKeyFieldBase + 10), nullptr);
    EXPECT_EQ(check(kCtrlBase + 0).geometry().topLeft(), QPoint(300, 30));
    EXPECT_EQ(check(kAltBase + 0).geometry().topLeft(), QPoint(370, 30));
    EXPECT_EQ(check(kShiftBase + 0).geometry().topLeft(), QPoint(430, 30));
    EXPECT_EQ(padList(kPadListBase + 0).geometry().topLeft(), QPoint(510, 30));
    EXPECT_EQ(padList(kToggleList).geometry().topLeft(), QPoint(180, 600));
    EXPECT_EQ(padList(kPadListBase + 0).count(), 1); // no controller: "None" only
    EXPECT_EQ(padList(kPadListBase + 0).itemText(0), "None");
    const struct {
        int id, low, high;
        QRect place;
    } spins[] = {
        {kLatchTime, 0, 10000, {460, 600, 80, 25}},
        {kVolumeMin, 0, 100, {200, 630, 50, 20}},
        {kVolumeMax, 0, 100, {350, 630, 50, 20}},
        {kRumbleTime, 0, 5000, {350, 660, 55, 20}},
        {kToggleRumbleTime, 0, 5000, {350, 690, 55, 20}},
    };
    for (const auto& s : spins) {
        EXPECT_EQ(spin(s.id).minimum(), s.low) << s.id;
        EXPECT_EQ(spin(s.id).maximum(), s.high) << s.id;
        EXPECT_EQ(spin(s.id).geometry(), s.place) << s.id;
    }
    EXPECT_EQ(spin(kVolumeMin).value(), 10); // lowVolume 0.1
    EXPECT_EQ(spin(kVolumeMax).value(), 80);
    auto* save = window->control<QPushButton>(kSaveButton);
    EXPECT_TRUE(save->isDefault());
    EXPECT_EQ(save->geometry(), QRect(500, 640, 150, 30));
    EXPECT_EQ(window->control<QPushButton>(kDisableButton)->text(), "Disable Joystick");
    EXPECT_EQ(window->control<QPushButton>(kRefreshButton)->geometry(), QRect(500, 740, 150, 30));
    EXPECT_EQ(window->control<QPushButton>(kExitButton)->geometry(), QRect(500, 790, 150, 30));
}

TEST_F(HotkeyWindowTest, F5CapturedAndSavedIsStoredAs116AndGrabbed) {
    dir.write("hotkeyConfig.json", "null"); // a short list: grown to every row
    open();
    EXPECT_EQ(app.input.bindings.size(), 30u);
    field(0).setFocus();
    EXPECT_EQ(field(0).text(), "Press a key...");
    QTest::keyClick(&field(0), Qt::Key_Shift); // a bare modifier is no key
    EXPECT_EQ(field(0).text(), "Press a key...");
    QTest::keyClick(&field(0), Qt::Key_F5);
    EXPECT_EQ(field(0).text(), "F5");
    EXPECT_EQ(app.input.bindings[0].vkKey, 116);
    QTest::keyClick(&field(0), Qt::Key_F6); // no longer waiting
    EXPECT_EQ(app.input.bindings[0].vkKey, 116);

    field(1).setFocus();
    QTest::keyClick(&field(1), Qt::Key_Exclam, Qt::ShiftModifier); // Shift+1 is the key "1"
    EXPECT_EQ(app.input.bindings[1].vkKey, 0x31);
    check(kCtrlBase + 1).setChecked(true);
    EXPECT_FALSE(app.input.bindings[1].ctrl); // the check boxes are read by "Save"

    click(*window, kSaveButton);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    const Json saved = Json::parse(stored());
    ASSERT_EQ(saved.size(), 30u);
    EXPECT_EQ(saved[0]["vkKey"], 116);
    EXPECT_EQ(saved[1]["vkKey"], 0x31);
    EXPECT_EQ(saved[1]["ctrl"], true);
    EXPECT_EQ(keys.grabs().at(0).virtualKey, 116);
    EXPECT_EQ(keys.grabs().at(1).modifiers, keymod::Control);
}

TEST_F(HotkeyWindowTest, ExitKeepsTheCaptureInTheListButNotInTheFileOrTheGrabs) {
    dir.write("hotkeyConfig.json", formatHotkeyBindings(std::vector<HotkeyBinding>(30)));
    const std::string before = stored();
    open();
    field(0).setFocus();
    QTest::keyClick(&field(0), Qt::Key_Tab); // Tab is a key here, not a move
    EXPECT_EQ(app.input.bindings[0].vkKey, 0x09);
    click(*window, kExitButton);
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(keys.grabs().empty());
    EXPECT_EQ(app.input.bindings[0].vkKey, 0x09);
    open(); // opening reads the file again
    EXPECT_EQ(app.input.bindings[0].vkKey, 0);
}

TEST_F(HotkeyWindowTest, ControllerListsFollowThePadAndSetTheBindingAtOnce) {
    pads = {"Xbox Series X Controller", "PS5 DualSense"};
    open();
    QComboBox& volumeUp = padList(kPadListBase + 11);
    ASSERT_EQ(volumeUp.count(), 24);
    EXPECT_EQ(volumeUp.itemText(1), "A");
    EXPECT_EQ(volumeUp.itemText(16), "Invalid");
    EXPECT_EQ(volumeUp.itemText(23), "RT");
    choose(kPadListBase + 11, 23);
    EXPECT_EQ(app.input.bindings[11].gameControllerTrigger, 5);
    EXPECT_EQ(app.input.bindings[11].gameControllerButton, -1);
    choose(kPadListBase + 11, 3); // "X"
    EXPECT_EQ(app.input.bindings[11].gameControllerButton, 2);
    EXPECT_EQ(app.input.bindings[11].gameControllerTrigger, -1);
    choose(kPadListBase + 11, 0);
    EXPECT_EQ(app.input.bindings[11].gameControllerButton, -1);
    EXPECT_EQ(app.input.bindings[11].gameControllerTrigger, -1);

    ASSERT_EQ(padList(kToggleList).count(), 22); // no trigger entries
    choose(kToggleList, 5);                      // "Guide"
    EXPECT_EQ(app.input.bindings[10].gameControllerButton, 4);
    choose(kToggleList, 0);
    EXPECT_EQ(app.input.bindings[10].gameControllerButton, -1);

    // "Refresh Joystick" closes, opens and refills from the pad now in slot 0.
    pads = {"Sony DualShock 4"};
    click(*window, kRefreshButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(volumeUp.itemText(1), "Cross");
    EXPECT_EQ(volumeUp.itemText(22), "L2");
    click(*window, kDisableButton);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(opens, 1);

    EXPECT_EQ(controllerEntries(PadType::Generic, true)[1], "a");
    EXPECT_EQ(controllerEntries(PadType::Generic, true)[23], "Right Trigger");
    EXPECT_EQ(controllerEntries(PadType::Xbox, false), std::vector<std::string>{"None"});
}

TEST_F(HotkeyWindowTest, NumberFieldsAndTheRumblePairsSetTheLiveSettings) {
    open();
    auto typeInto = [](QSpinBox& s, const QString& text) {
        s.setFocus();
        s.selectAll();
        QTest::keyClick(&s, Qt::Key_Backspace);
        QTest::keyClicks(&s, text);
    };
    typeInto(spin(kLatchTime), QStringLiteral("750"));
    EXPECT_EQ(app.settings.toggleLatchDurationMs, 750);
    typeInto(spin(kLatchTime), QStringLiteral("20000"));
    EXPECT_LE(app.settings.toggleLatchDurationMs, 10000);
    typeInto(spin(kLatchTime), QStringLiteral("750"));

    typeInto(spin(kVolumeMin), QStringLiteral("55")); // typed text is not taken
    EXPECT_FLOAT_EQ(app.settings.lowVolume, 0.1f);
    QTest::keyClick(&spin(kVolumeMin), Qt::Key_Up);
    EXPECT_FLOAT_EQ(app.settings.lowVolume, 0.11f);
    QTest::keyClick(&spin(kRumbleTime), Qt::Key_Up);
    EXPECT_EQ(app.settings.rumbleTime, 501);

    check(kLatchMode).click();
    EXPECT_FALSE(app.settings.toggleLatchMode);
    check(kRumbleOff).click();
    EXPECT_FALSE(app.settings.useRumble);
    EXPECT_FALSE(check(kRumbleOn).isChecked());
    EXPECT_TRUE(app.settings.useRumbleToggle); // the other pair is its own
    check(kRumbleOff).click();                 // unchecking "Off" checks "On"
    EXPECT_TRUE(app.settings.useRumble);
    EXPECT_TRUE(check(kRumbleOn).isChecked());
}

} // namespace
} // namespace tr::test

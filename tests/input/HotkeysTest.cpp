// The global hotkeys grabbed from the bindings, the key names, and the keystrokes of the key
// binds, through the recording key service.

#include "input/Hotkeys.hpp"
#include "input/InputFixture.hpp"
#include "input/Lifecycle.hpp"

namespace tr::test {
namespace {

using Hotkeys = InputFixture;
using std::chrono::milliseconds;

HotkeyBinding key(int vk, bool ctrl = false, bool alt = false, bool shift = false) {
    return HotkeyBinding{vk, ctrl, alt, shift, -1, -1};
}

TEST_F(Hotkeys, ActionsZeroToFifteenAndTheControllerKeyAreGrabbedButNeverTheToggle) {
    for (int i = 0; i < 30; ++i)
        app.input.bindings[static_cast<size_t>(i)] = key(0x41 + i % 26, true);
    app.input.bindings[0] = key(0x4E, true, true); // Ctrl+Alt+N
    app.input.bindings[1] = key(0);                // unbound: requested, not grabbed
    registerGlobalHotkeys(app);

    std::vector<int> ids;
    for (const auto& [id, g] : keys.grabs())
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 199}));
    EXPECT_EQ(keys.grabs().at(0).modifiers, 3);
    EXPECT_EQ(keys.grabs().at(0).virtualKey, 0x4E);
    EXPECT_EQ(keys.grabs().at(199).modifiers, keymod::Control | keymod::Shift);
    EXPECT_EQ(keys.grabs().at(199).virtualKey, 0x4A);
    EXPECT_EQ(keys.descriptions.at(0), "Next Song");
    EXPECT_EQ(keys.descriptions.at(14), "Next Radio Station");
    EXPECT_EQ(keys.descriptions.count(10), 0u);
    EXPECT_TRUE(errors.empty());

    unregisterGlobalHotkeys(app);
    EXPECT_TRUE(keys.grabs().empty());
}

TEST_F(Hotkeys, AKeyTakenByAnotherProgramIsSaidOnceAndTheOthersStillWork) {
    app.input.bindings[0] = key(0x4E, true, true);
    app.input.bindings[9] = key(0x51, true, true);
    keys.refused.push_back({keymod::Control | keymod::Alt, 0x4E});
    registerGlobalHotkeys(app);
    EXPECT_EQ(keys.grabs().count(0), 0u);
    EXPECT_EQ(keys.grabs().count(9), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Ctrl+Alt+N of \"Next Song\" is taken"), std::string::npos)
        << errors[0];
}

TEST_F(Hotkeys, ReregisteringTakesTheNewKeysAndKeepsTheControllerKey) {
    app.input.bindings[0] = key(0x4E, true, true);
    registerGlobalHotkeys(app);
    app.input.bindings[0] = key(0x74); // F5
    app.input.bindings.resize(3);      // a short list: actions 3 and up are unbound
    reregisterGlobalHotkeys(app);
    EXPECT_EQ(keys.grabs().at(0).virtualKey, 0x74);
    EXPECT_EQ(keys.grabs().at(0).modifiers, 0);
    EXPECT_EQ(keys.grabs().count(199), 1u);
    EXPECT_EQ(keys.grabs().size(), 2u);
}

TEST(KeyName, NamesByTheTable) {
    const std::pair<int, const char*> cases[] = {
        {0x41, "A"},       {0x5A, "Z"},     {0x30, "0"},        {0x39, "9"},
        {0x70, "F1"},      {0x7B, "F12"},   {0x74, "F5"},       {0xBB, "+"},
        {0xBD, "-"},       {0xDC, "\\"},    {0xDE, "'"},        {0xC0, "`"},
        {8, "Backspace"},  {13, "Enter"},   {20, "Caps Lock"},  {27, "Escape"},
        {32, " "},         {33, "Page Up"}, {37, "Left Arrow"}, {46, "Delete"},
        {91, "Left Win"},  {93, "Apps"},    {96, "Numpad 0"},   {105, "Numpad 9"},
        {106, "Multiply"}, {111, "Divide"}, {144, "Num Lock"},  {145, "Scroll Lock"},
        {0xFF, "Unknown"}, {0, "Unknown"},  {0x7C, "Unknown"},  {-3, "Unknown"},
    };
    for (const auto& [vk, name] : cases)
        EXPECT_EQ(keyName(vk), name) << vk;
}

TEST(KeyName, PrintableKeysAreNamedByTheLayoutWhenItGivesOneCharacter) {
    struct Layout final : public KeyService {
        bool isKeyDown(int) const override { return false; }
        bool registerHotkey(int, int, int) override { return false; }
        void unregisterHotkey(int) override {}
        std::string layoutCharacter(int vk) const override {
            return vk == 0x6B ? "+" : vk == 0x60 ? "" : vk == 0x41 ? "q" : "xy";
        }
    } layout;
    EXPECT_EQ(keyName(0x6B, &layout), "+");        // the keypad's Add types "+"
    EXPECT_EQ(keyName(0x60, &layout), "Numpad 0"); // nothing typed: the table
    EXPECT_EQ(keyName(0x6A, &layout), "Multiply"); // two characters: the table
    EXPECT_EQ(keyName(0x41, &layout), "A");        // letters are never asked
    EXPECT_EQ(keyName(0x70, &layout), "F1");       // outside 0x20-0x7E: never asked
}

TEST_F(Hotkeys, AKeyBindPressesModifiersThenTheKeyAndReleasesInReverseAfterFiftyMs) {
    app.input.bindings[16] = key(0x53, true, false, true); // Ctrl+Shift+S
    app.input.bindings[17] = key(0x74, true, true, true);  // Ctrl+Alt+Shift+F5
    injectKeyBind(app, 16);
    ASSERT_EQ(keys.sent.size(), 6u);
    const std::pair<int, bool> order[] = {{0x11, true},  {0x10, true},  {0x53, true},
                                          {0x53, false}, {0x10, false}, {0x11, false}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(keys.sent[i].virtualKey, order[i].first) << i;
        EXPECT_EQ(keys.sent[i].down, order[i].second) << i;
    }
    EXPECT_GE(keys.sent[3].at - keys.sent[2].at, milliseconds(50));

    keys.sent.clear();
    injectKeyBind(app, 17);
    std::vector<int> sequence;
    for (const auto& e : keys.sent)
        sequence.push_back(e.down ? e.virtualKey : -e.virtualKey);
    EXPECT_EQ(sequence, (std::vector<int>{0x11, 0x12, 0x10, 0x74, -0x74, -0x10, -0x12, -0x11}));
}

TEST_F(Hotkeys, AKeyBindWithoutATypableKeyDoesNothing) {
    app.input.bindings[16] = key(0, true, true); // modifiers alone
    app.input.bindings[17] = key(0x07, true);    // a code the keyboard cannot type
    keys.unsendable.insert(0x07);
    app.input.bindings.resize(18);
    for (int action : {16, 17, 18, 29, -1})
        injectKeyBind(app, action);
    EXPECT_TRUE(keys.sent.empty());
    app.input.keys = nullptr; // no key service at all
    app.input.bindings[16] = key(0x41);
    injectKeyBind(app, 16);
    EXPECT_TRUE(keys.sent.empty());
}

TEST_F(Hotkeys, WhatAKeyBindPressedIsReleasedEvenWhenAModifierCannotBeTyped) {
    app.input.bindings[16] = key(0x41, true, true, false);
    keys.unsendable.insert(0x12); // Alt cannot be typed
    injectKeyBind(app, 16);
    std::vector<int> sequence;
    for (const auto& e : keys.sent)
        sequence.push_back(e.down ? e.virtualKey : -e.virtualKey);
    EXPECT_EQ(sequence, (std::vector<int>{0x11, 0x41, -0x41, -0x11}));
}

} // namespace
} // namespace tr::test

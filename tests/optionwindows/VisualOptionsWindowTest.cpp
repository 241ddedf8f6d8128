// The "Visual Options" window driven through its real fields, lists and buttons: the colours,
// the schemes, the palette lists, the window opacity and its floor, the textures and the
// switches, all written straight into the live settings.

#include "optionwindows/WindowFixture.hpp"

#include "app/App.hpp"
#include "display/Colors.hpp"
#include "display/Lifecycle.hpp"
#include "display/ui/VisualOptionsWindow.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace tr::test {
namespace {

constexpr int kTextR = 2006, kTextG = 2007, kTextB = 2008, kBkR = 2009, kBkG = 2010, kBkB = 2011;
constexpr int kSongR = 2015, kSongG = 2016, kSongB = 2017;
constexpr int kWindowAlpha = 2019, kTextureAlpha = 2021, kBkTextureAlpha = 2023;
constexpr int kTextList = 3001, kBkList = 3002, kSongList = 3003, kSchemes = 3005;
constexpr int kLcdTextures = 3009, kBkTextures = 3010;
constexpr int kBorderless = 3004, kRandomColor = 3006, kAutoBorderless = 3008, kExit = 4001;

class VisualOptionsWindowTest : public ::testing::Test {
protected:
    VisualOptionsWindowTest() {
        qtApp();
        app.paths.dataFolder = dir.str();
        loadDefaultTextures(app); // the shipped textures of the working directory
    }
    ~VisualOptionsWindowTest() override { delete window.data(); }

    VisualOptionsWindow& open() {
        VisualOptionsHost host;
        host.toggleBorderless = [this] { ++borderlessToggles; };
        host.setWindowAlpha = [this](int alpha) { opacities.push_back(alpha); };
        window = openVisualOptionsWindow(app, nullptr, host);
        window->activateWindow(); // so that leaving a field takes its focus away
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.data()));
        return *window;
    }
    QSpinBox& field(int id) { return *window->control<QSpinBox>(id); }
    QComboBox& list(int id) { return *window->control<QComboBox>(id); }
    QString chosen(int id) { return list(id).currentText(); }
    void typeInto(int id, const QString& text) {
        QSpinBox& f = field(id);
        f.setFocus();
        f.selectAll();
        QTest::keyClick(&f, Qt::Key_Backspace);
        QTest::keyClicks(&f, text);
    }
    int schemeNamed(const char* name) {
        for (int i = 0; i < kColorSchemeCount; ++i)
            if (std::string(colorSchemes()[static_cast<std::size_t>(i)].name) == name)
                return i;
        return -1;
    }

    TempDir dir;
    RecordingUi ui;
    App app{ui, TR_DATA_DIR, 7u};
    QPointer<VisualOptionsWindow> window;
    int borderlessToggles = 0;
    std::vector<int> opacities;
};

TEST_F(VisualOptionsWindowTest, LaysItsControlsOutAtTheirClientPositions) {
    open();
    EXPECT_EQ(window->objectName(), "CustomVisualDialogClass");
    EXPECT_EQ(window->windowTitle(), "Visual Options");
    EXPECT_EQ(window->size(), QSize(620, 500));
    const struct {
        int id;
        QPoint place;
    } fields[] = {
        {kTextR, {45, 35}},         {kTextG, {45, 60}},          {kTextB, {45, 85}},
        {kBkR, {245, 35}},          {kBkG, {245, 60}},           {kBkB, {245, 85}},
        {kSongR, {445, 35}},        {kSongG, {445, 60}},         {kSongB, {445, 85}},
        {kWindowAlpha, {275, 175}}, {kTextureAlpha, {275, 200}}, {kBkTextureAlpha, {275, 225}}};
    for (const auto& f : fields) {
        ASSERT_NE(window->control<QSpinBox>(f.id), nullptr) << f.id;
        EXPECT_EQ(field(f.id).geometry(), QRect(f.place, QSize(65, 20))) << f.id;
        EXPECT_EQ(field(f.id).minimum(), 0) << f.id;
        EXPECT_EQ(field(f.id).maximum(), 255) << f.id;
    }
    const struct {
        int id;
        QPoint place;
        int width, count;
    } lists[] = {{kTextList, {20, 115}, 140, kPaletteSize},
                 {kBkList, {220, 115}, 140, kPaletteSize},
                 {kSongList, {420, 115}, 140, kPaletteSize},
                 {kSchemes, {10, 276}, 150, kColorSchemeCount},
                 {kLcdTextures, {10, 330}, 150, int(app.display.textureList.size())},
                 {kBkTextures, {10, 390}, 150, int(app.display.textureList.size())}};
    for (const auto& l : lists) {
        ASSERT_NE(window->control<QComboBox>(l.id), nullptr) << l.id;
        EXPECT_EQ(list(l.id).geometry().topLeft(), l.place) << l.id;
        EXPECT_EQ(list(l.id).width(), l.width) << l.id;
        EXPECT_EQ(list(l.id).count(), l.count) << l.id;
    }
    EXPECT_EQ(list(kTextList).itemText(0), "Black");
    EXPECT_EQ(list(kSchemes).itemText(17), "Royal Velvet");
    const struct {
        int id;
        QRect place;
        const char* text;
    } buttons[] = {{kBorderless, {355, 275, 200, 25}, "Borderless Window"},
                   {kRandomColor, {355, 320, 210, 25}, "Random Radio Color: OFF"},
                   {kAutoBorderless, {355, 365, 210, 25}, "Auto Borderless: OFF"},
                   {kExit, {355, 410, 210, 25}, "Exit"}};
    for (const auto& b : buttons) {
        auto* button = window->control<QPushButton>(b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->geometry(), b.place) << b.id;
        EXPECT_EQ(button->text(), b.text) << b.id;
    }
}

TEST_F(VisualOptionsWindowTest, OpensOnTheLiveColoursAndTheirPaletteAndSchemeEntries) {
    MusicSettings& s = app.settings;
    s.currentLCDTextureName = "Marble";
    s.currentBkTextureName = "Denim";
    s.randomColorPlayer = 1;
    s.borderlessAuto = 1;
    open(); // the defaults: white text, carbon fibre background, black display
    EXPECT_EQ(field(kTextR).value(), 255);
    EXPECT_EQ(field(kBkG).value(), 35);
    EXPECT_EQ(field(kSongB).value(), 0);
    EXPECT_EQ(chosen(kTextList), "White");
    EXPECT_EQ(chosen(kBkList), "CarbonFiber");
    EXPECT_EQ(chosen(kSongList), "Black");
    EXPECT_EQ(chosen(kSchemes), "Classic");
    EXPECT_EQ(chosen(kLcdTextures), "Marble");
    EXPECT_EQ(chosen(kBkTextures), "Denim");
    EXPECT_EQ(window->control<QPushButton>(kRandomColor)->text(), "Random Radio Color: ON");
    EXPECT_EQ(window->control<QPushButton>(kAutoBorderless)->text(), "Auto Borderless: ON");
    delete window.data();

    // Colours of no palette entry and no scheme leave the lists without a selection.
    s.textR = 1;
    s.bkGrB = 2;
    s.songG = 3;
    s.currentLCDTextureName = "no such texture";
    open();
    for (int id : {kTextList, kBkList, kSongList, kSchemes, kLcdTextures})
        EXPECT_EQ(list(id).currentIndex(), -1) << id;
    EXPECT_EQ(field(kTextR).value(), 1);
}

TEST_F(VisualOptionsWindowTest, ChoosingASchemeSetsItsColoursAndTheirPaletteEntries) {
    open();
    app.display.fullRepaintRequested = 0;
    list(kSchemes).setCurrentIndex(schemeNamed("Modern"));
    const MusicSettings& s = app.settings;
    EXPECT_EQ((std::array{s.bkGrR, s.bkGrG, s.bkGrB}), (std::array{139, 69, 19}));
    EXPECT_EQ((std::array{s.songR, s.songG, s.songB}), (std::array{0, 255, 0}));
    EXPECT_EQ((std::array{s.textR, s.textG, s.textB}), (std::array{0, 0, 0}));
    EXPECT_EQ(chosen(kBkList), "Leather");
    EXPECT_EQ(chosen(kSongList), "GreenLCD");
    EXPECT_EQ(chosen(kTextList), "Black");
    EXPECT_EQ(field(kBkR).value(), 139) << "the fields show the new colours";
    EXPECT_EQ(field(kSongG).value(), 255);
    EXPECT_EQ(app.display.fullRepaintRequested, 1);

    // A palette colour goes into its three fields and the setting; the scheme no longer matches.
    list(kTextList).setCurrentIndex(list(kTextList).findText(QStringLiteral("Gold")));
    EXPECT_EQ((std::array{s.textR, s.textG, s.textB}), (std::array{255, 215, 0}));
    EXPECT_EQ((std::array{field(kTextR).value(), field(kTextG).value(), field(kTextB).value()}),
              (std::array{255, 215, 0}));
    EXPECT_EQ(list(kSchemes).currentIndex(), -1);
    EXPECT_EQ(s.bkGrR, 139) << "the other colours stay";

    // A typed component sets its colour at once; an emptied field stands for 0.
    typeInto(kBkG, QStringLiteral("70"));
    EXPECT_EQ(s.bkGrG, 70);
    EXPECT_EQ(list(kBkList).currentIndex(), -1);
    typeInto(kBkG, QStringLiteral("69"));
    EXPECT_EQ(chosen(kBkList), "Leather");
    typeInto(kSongG, {});
    EXPECT_EQ(s.songG, 0);
    field(kSongR).setFocus();
    EXPECT_EQ(field(kSongG).value(), 0) << "and shows 0 once left";
    EXPECT_EQ(s.songG, 0);
    typeInto(kSongR, QStringLiteral("300"));
    EXPECT_LE(s.songR, 255) << "typed values stay within 0 to 255";
}

TEST_F(VisualOptionsWindowTest, WindowAlphaAppliesWhenTypedInFullAndNeverBelowEighty) {
    open();
    typeInto(kWindowAlpha, QStringLiteral("10"));
    EXPECT_TRUE(opacities.empty()) << "nothing while the number is typed";
    EXPECT_EQ(app.settings.windowAlpha, 255);
    QTest::keyClick(&field(kWindowAlpha), Qt::Key_Return);
    EXPECT_EQ(opacities, std::vector<int>{80});
    EXPECT_EQ(app.settings.windowAlpha, 80);
    EXPECT_EQ(field(kWindowAlpha).value(), 80) << "the field shows what applies";

    typeInto(kWindowAlpha, QStringLiteral("200"));
    field(kTextureAlpha).setFocus(); // leaving the field applies it too
    EXPECT_EQ(app.settings.windowAlpha, 200);
    EXPECT_EQ(opacities.back(), 200);
    field(kWindowAlpha).setFocus();
    QTest::keyClick(&field(kWindowAlpha), Qt::Key_Up);
    EXPECT_EQ(opacities.back(), 201) << "the arrows apply at once";

    // The texture opacities follow every keystroke.
    app.display.fullRepaintRequested = 0;
    typeInto(kTextureAlpha, QStringLiteral("60"));
    EXPECT_EQ(app.settings.textureAlpha, 60);
    typeInto(kBkTextureAlpha, QStringLiteral("7"));
    EXPECT_EQ(app.settings.bkTextureAlpha, 7);
    EXPECT_EQ(app.display.fullRepaintRequested, 1);
}

TEST_F(VisualOptionsWindowTest, SwitchesTexturesAndBorderless) {
    open();
    // Random colours: on picks a scheme and shows it; off keeps the colours.
    click(*window, kRandomColor);
    EXPECT_EQ(app.settings.randomColorPlayer, 1);
    EXPECT_EQ(window->control<QPushButton>(kRandomColor)->text(), "Random Radio Color: ON");
    const int scheme = list(kSchemes).currentIndex();
    ASSERT_GE(scheme, 0);
    EXPECT_EQ(colorRoles(app.settings).display,
              colorSchemes()[static_cast<std::size_t>(scheme)].display.rgb);
    const MusicSettings before = app.settings;
    click(*window, kRandomColor);
    EXPECT_EQ(app.settings.randomColorPlayer, 0);
    EXPECT_EQ(window->control<QPushButton>(kRandomColor)->text(), "Random Radio Color: OFF");
    EXPECT_EQ(colorRoles(app.settings).text, colorRoles(before).text);

    click(*window, kAutoBorderless);
    EXPECT_EQ(app.settings.borderlessAuto, 1);
    EXPECT_EQ(window->control<QPushButton>(kAutoBorderless)->text(), "Auto Borderless: ON");
    click(*window, kAutoBorderless);
    EXPECT_EQ(app.settings.borderlessAuto, 0);
    click(*window, kBorderless);
    EXPECT_EQ(borderlessToggles, 1);

    // A texture is loaded into its slot and named in the settings.
    app.display.fullRepaintRequested = 0;
    list(kLcdTextures).setCurrentIndex(list(kLcdTextures).findText(QStringLiteral("Marble")));
    EXPECT_EQ(app.settings.currentLCDTextureName, "Marble");
    EXPECT_FALSE(app.display.displayTexture.empty());
    list(kBkTextures).setCurrentIndex(list(kBkTextures).findText(QStringLiteral("Denim")));
    EXPECT_EQ(app.settings.currentBkTextureName, "Denim");
    EXPECT_EQ(app.display.fullRepaintRequested, 1);
    EXPECT_TRUE(ui.messages().empty());

    click(*window, kExit);
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull());
}

} // namespace
} // namespace tr::test

#include "display/ui/VisualOptionsWindow.hpp"

#include "app/App.hpp"
#include "display/Colors.hpp"
#include "display/Textures.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace tr {
namespace {

constexpr int kWindowAlphaFloor = 80;
constexpr int kSchemeList = 3005, kLcdTextureList = 3009, kBackgroundTextureList = 3010;
constexpr int kWindowAlpha = 2019, kTextureAlpha = 2021, kBkTextureAlpha = 2023;
constexpr int kBorderless = 3004, kRandomColor = 3006, kAutoBorderless = 3008, kExit = 4001;

// The nine colour fields: text, background and display, red, green and blue each. The palette
// list of each colour lies under its three fields.
struct ColourField {
    int id;
    int MusicSettings::*value;
    QPoint place;
};
constexpr ColourField kColourFields[] = {
    {2006, &MusicSettings::textR, {45, 35}},  {2007, &MusicSettings::textG, {45, 60}},
    {2008, &MusicSettings::textB, {45, 85}},  {2009, &MusicSettings::bkGrR, {245, 35}},
    {2010, &MusicSettings::bkGrG, {245, 60}}, {2011, &MusicSettings::bkGrB, {245, 85}},
    {2015, &MusicSettings::songR, {445, 35}}, {2016, &MusicSettings::songG, {445, 60}},
    {2017, &MusicSettings::songB, {445, 85}},
};
constexpr int kPaletteLists[] = {3001, 3002, 3003};

const char* onOff(int value) {
    return value == 1 ? "ON" : "OFF";
}
QString randomColorCaption(int value) {
    return QString::fromUtf8("Random Radio Color: ") + QString::fromUtf8(onOff(value));
}
QString autoBorderlessCaption(int value) {
    return QString::fromUtf8("Auto Borderless: ") + QString::fromUtf8(onOff(value));
}

Rgb colourOf(const MusicSettings& s, int group) {
    auto c = [&](int k) {
        return static_cast<uint8_t>(std::clamp(s.*kColourFields[group * 3 + k].value, 0, 255));
    };
    return {c(0), c(1), c(2)};
}

// The palette entry of this colour, or -1.
int paletteIndexOf(Rgb rgb) {
    const auto& palette = namedPalette();
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (palette[i].rgb == rgb)
            return static_cast<int>(i);
    return -1;
}

// The first scheme of these nine colours, or -1.
int schemeIndexOf(const MusicSettings& s) {
    const ColorRoles roles = colorRoles(s);
    const auto& schemes = colorSchemes();
    for (std::size_t i = 0; i < schemes.size(); ++i) {
        const ColorScheme& scheme = schemes[i];
        if (scheme.background.rgb == roles.background && scheme.display.rgb == roles.display &&
            scheme.text.rgb == roles.text)
            return static_cast<int>(i);
    }
    return -1;
}

QSpinBox* addNumberField(QWidget* window, int id, QPoint place, int value) {
    auto* field = new QSpinBox(window);
    field->setObjectName(QString::number(id));
    field->setGeometry(place.x(), place.y(), 65, 20);
    field->setRange(0, 255);
    field->setValue(std::clamp(value, 0, 255));
    return field;
}

QComboBox* addDropDown(QWidget* window, int id, QPoint place, int width) {
    auto* list = new QComboBox(window);
    list->setObjectName(QString::number(id));
    list->setGeometry(place.x(), place.y(), width, 24);
    list->setMaxVisibleItems(12); // about 300 pixels of drop-down
    return list;
}

void select(QComboBox* list, int index) {
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index);
}

} // namespace

VisualOptionsWindow::VisualOptionsWindow(App& app, QWidget* owner, VisualOptionsHost host)
    : DialogWindow(owner, "CustomVisualDialogClass", "Visual Options", 620, 500), app_(app),
      host_(std::move(host)) {
    addColourFields();
    addLists();
    addButtons();
    showColours();
}

void VisualOptionsWindow::addColourFields() {
    MusicSettings& s = app_.settings;
    for (const ColourField& f : kColourFields) {
        QSpinBox* field = addNumberField(this, f.id, f.place, s.*f.value);
        connect(field, &QSpinBox::valueChanged, this, [this, member = f.value](int value) {
            app_.settings.*member = value;
            colourChanged();
        });
        // An emptied field stands for 0, and shows it once it is left.
        field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        connect(field->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
                [this, member = f.value](const QString& text) {
                    if (text.isEmpty()) {
                        app_.settings.*member = 0;
                        colourChanged();
                    }
                });
    }

    // The window's opacity changes when the typed number is complete (Enter, leaving the field,
    // the arrows), never below the floor that keeps the window visible.
    QSpinBox* windowAlpha = addNumberField(this, kWindowAlpha, {275, 175}, s.windowAlpha);
    windowAlpha->setKeyboardTracking(false);
    connect(windowAlpha, &QSpinBox::valueChanged, this, [this, windowAlpha](int value) {
        const int alpha = std::max(value, kWindowAlphaFloor);
        app_.settings.windowAlpha = alpha;
        if (host_.setWindowAlpha)
            host_.setWindowAlpha(alpha);
        if (alpha != value) {
            const QSignalBlocker quiet(windowAlpha);
            windowAlpha->setValue(alpha);
        }
    });
    auto textureAlpha = [this](int id, QPoint place, int MusicSettings::*member) {
        QSpinBox* field = addNumberField(this, id, place, app_.settings.*member);
        connect(field, &QSpinBox::valueChanged, this, [this, member](int value) {
            app_.settings.*member = value;
            app_.display.fullRepaintRequested = 1;
        });
    };
    textureAlpha(kTextureAlpha, {275, 200}, &MusicSettings::textureAlpha);
    textureAlpha(kBkTextureAlpha, {275, 225}, &MusicSettings::bkTextureAlpha);
}

void VisualOptionsWindow::addLists() {
    for (int group = 0; group < 3; ++group) {
        QComboBox* list = addDropDown(this, kPaletteLists[group], {20 + 200 * group, 115}, 140);
        for (const NamedColor& c : namedPalette())
            list->addItem(QString::fromUtf8(c.name));
        // A palette colour goes into its three fields, which set the colour.
        connect(list, &QComboBox::currentIndexChanged, this, [this, group](int index) {
            if (index < 0 || index >= kPaletteSize)
                return;
            const Rgb rgb = namedPalette()[static_cast<std::size_t>(index)].rgb;
            writingFields_ = true;
            const int parts[] = {rgb.r, rgb.g, rgb.b};
            for (int k = 0; k < 3; ++k)
                control<QSpinBox>(kColourFields[group * 3 + k].id)->setValue(parts[k]);
            writingFields_ = false;
            colourChanged();
        });
    }

    QComboBox* schemes = addDropDown(this, kSchemeList, {10, 276}, 150);
    for (const ColorScheme& scheme : colorSchemes())
        schemes->addItem(QString::fromUtf8(scheme.name));
    connect(schemes, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            applyScheme(index);
    });

    auto textureList = [this](int id, QPoint place, const std::string& current, TextureSlot slot) {
        QComboBox* list = addDropDown(this, id, place, 150);
        for (const TextureInfo& texture : app_.display.textureList)
            list->addItem(qtText(texture.name));
        list->setCurrentIndex(
            list->findText(qtText(current), Qt::MatchExactly | Qt::MatchCaseSensitive));
        connect(list, &QComboBox::currentIndexChanged, this, [this, list, slot](int index) {
            if (index < 0)
                return;
            selectTexture(app_, stdText(list->itemText(index)), slot);
            app_.display.fullRepaintRequested = 1;
        });
    };
    textureList(kLcdTextureList, {10, 330}, app_.settings.currentLCDTextureName,
                TextureSlot::Display);
    textureList(kBackgroundTextureList, {10, 390}, app_.settings.currentBkTextureName,
                TextureSlot::Background);
}

void VisualOptionsWindow::addButtons() {
    QPushButton* borderless = addButton("Borderless Window", kBorderless, {355, 275, 200, 25});
    QPushButton* random = addButton("", kRandomColor, {355, 320, 210, 25});
    QPushButton* autoBorderless = addButton("", kAutoBorderless, {355, 365, 210, 25});
    QPushButton* exit = addButton("Exit", kExit, {355, 410, 210, 25});
    random->setText(randomColorCaption(app_.settings.randomColorPlayer));
    autoBorderless->setText(autoBorderlessCaption(app_.settings.borderlessAuto));

    connect(borderless, &QPushButton::clicked, this, [this] {
        if (host_.toggleBorderless)
            host_.toggleBorderless();
    });
    connect(random, &QPushButton::clicked, this, [this, random] {
        int& on = app_.settings.randomColorPlayer;
        on = on == 1 ? 0 : 1;
        random->setText(randomColorCaption(on));
        if (on == 1)
            applyScheme(app_.random.rand() % kColorSchemeCount);
    });
    connect(autoBorderless, &QPushButton::clicked, this, [this, autoBorderless] {
        int& on = app_.settings.borderlessAuto;
        on = on == 1 ? 0 : 1;
        autoBorderless->setText(autoBorderlessCaption(on));
    });
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

void VisualOptionsWindow::applyScheme(int index) {
    applyColorScheme(app_.settings, index);
    showColours();
    app_.display.fullRepaintRequested = 1;
}

void VisualOptionsWindow::colourChanged() {
    if (writingFields_)
        return;
    showColours();
    app_.display.fullRepaintRequested = 1;
    update();
}

void VisualOptionsWindow::showColours() {
    const MusicSettings& s = app_.settings;
    for (const ColourField& f : kColourFields) {
        auto* field = control<QSpinBox>(f.id);
        // An emptied field keeps showing nothing while it stands for 0.
        if (field->text().isEmpty() && s.*f.value == 0)
            continue;
        const QSignalBlocker quiet(field);
        field->setValue(std::clamp(s.*f.value, 0, 255));
    }
    for (int group = 0; group < 3; ++group)
        select(control<QComboBox>(kPaletteLists[group]), paletteIndexOf(colourOf(s, group)));
    select(control<QComboBox>(kSchemeList), schemeIndexOf(s));
}

void VisualOptionsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const char* boxes[] = {"Text", "Background", "LCD Screen"};
    for (int group = 0; group < 3; ++group) {
        const int x = 10 + 200 * group;
        painter.drawRect(x, 8, 160 - 1, 150 - 1);
        drawText(painter, {x + 5, 10, 150, 20}, QString::fromUtf8(boxes[group]), 18);
        const char* rows[] = {"R:", "G:", "B:"};
        for (int k = 0; k < 3; ++k)
            drawText(painter, {x + 5, 35 + 25 * k, 30, 20}, QString::fromUtf8(rows[k]), 18);
    }
    const struct {
        int x, y;
        const char* text;
    } labels[] = {
        {10, 175, "Window Alpha Level:"},
        {10, 200, "LCD Screen Texture Alpha Level:"},
        {10, 225, "Background Texture Alpha Level:"},
        {10, 255, "Color Scheme"},
        {10, 310, "LCD Texture"},
        {10, 365, "Background Texture"},
    };
    for (const auto& label : labels)
        drawText(painter, {label.x, label.y, 260, 20}, QString::fromUtf8(label.text), 18);
}

VisualOptionsWindow* openVisualOptionsWindow(App& app, QWidget* owner, VisualOptionsHost host) {
    auto* window = new VisualOptionsWindow(app, owner, std::move(host));
    window->show();
    return window;
}

} // namespace tr

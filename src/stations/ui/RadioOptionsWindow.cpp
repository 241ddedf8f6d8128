#include "stations/ui/RadioOptionsWindow.hpp"

#include "app/App.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <array>
#include <charconv>
#include <cmath>

namespace tr {
namespace {

// How a field shows its setting: as it is, the fade's milliseconds in whole seconds, or the
// book speed (a float) in whole percent.
enum class Unit { Plain, FadeSeconds, BookSpeed };

// One number field: an edit with its up-down, and the setting it shows and changes.
struct Field {
    const char* label;
    int id;
    int x, y;
    int min, max;
    int MusicSettings::*setting; // for the plain fields
    Unit unit;
    bool share;      // a weight or the book speed: the share labels follow it
    bool readAtExit; // "Exit" stores it once more
};

const std::array<Field, 15> kFields = {{
    {"MIDI Freq:", 1001, 230, 40, 0, 100, &MusicSettings::rawMIDI, Unit::Plain, true, true},
    {"MP3 Freq:", 1003, 230, 70, 0, 100, &MusicSettings::rawMP3, Unit::Plain, true, true},
    {"Tracker Freq:", 1005, 230, 100, 0, 100, &MusicSettings::rawTracker, Unit::Plain, true, true},
    {"Favorite Freq:", 1007, 230, 130, 0, 100, &MusicSettings::rawFav, Unit::Plain, true, true},
    {"Min Song Time:", 1009, 230, 160, 0, 600, &MusicSettings::songPlayDurationMin, Unit::Plain,
     false, true},
    {"Max Song Time:", 1011, 230, 190, 0, 600, &MusicSettings::songPlayDurationMax, Unit::Plain,
     false, true},
    {"No Song Repeat:", 1025, 230, 220, 0, 600, &MusicSettings::historyDepth, Unit::Plain, false,
     false},
    {"Soundfont:", 1017, 230, 250, 0, 20, &MusicSettings::songsBeforeSoundfontChange, Unit::Plain,
     false, true},
    {"Cross Fade:", 1013, 230, 280, 0, 20, nullptr, Unit::FadeSeconds, false, true},
    {"Frequency:", 1023, 520, 40, 0, 100, &MusicSettings::rawRadio, Unit::Plain, true, true},
    {"Min Time:", 1019, 520, 70, 0, 600, &MusicSettings::iSongPlayDurationMin, Unit::Plain, false,
     true},
    {"Max Time:", 1021, 520, 100, 0, 600, &MusicSettings::iSongPlayDurationMax, Unit::Plain, false,
     true},
    {"Book Speed:", 1027, 520, 220, -100, 400, nullptr, Unit::BookSpeed, true, true},
    {"Min Time:", 7015, 520, 250, 0, 600, &MusicSettings::bookPlayDurationMin, Unit::Plain, false,
     false},
    {"Max Time:", 7016, 520, 280, 0, 600, &MusicSettings::bookPlayDurationMax, Unit::Plain, false,
     false},
}};
constexpr std::size_t kBookSpeedField = 12;

// The setting as the field shows it.
int shown(const App& app, const Field& f) {
    switch (f.unit) {
    case Unit::FadeSeconds:
        return app.settings.FADE_DURATION_MS / 1000;
    case Unit::BookSpeed:
        return static_cast<int>(std::lround(app.settings.playbackSpeedPercent));
    case Unit::Plain:
        break;
    }
    return app.settings.*f.setting;
}

// The field's value into its setting (the range keeps the fade's milliseconds in an int).
void store(App& app, const Field& f, int value) {
    switch (f.unit) {
    case Unit::FadeSeconds:
        app.settings.FADE_DURATION_MS = value * 1000;
        return;
    case Unit::BookSpeed:
        app.settings.playbackSpeedPercent = static_cast<float>(value);
        return;
    case Unit::Plain:
        app.settings.*f.setting = value;
        return;
    }
}

// The share labels: number and place.
struct ShareLabel {
    int id;
    int x, y;
};
constexpr std::array<ShareLabel, 6> kShares = {{
    {3001, 110, 40},  // MIDI
    {3002, 110, 70},  // MP3
    {3003, 110, 100}, // tracker
    {3004, 110, 130}, // favourite
    {3005, 400, 40},  // internet radio
    {3006, 400, 220}, // book speed
}};

// "%6.1f%%" in the C locale, whatever the process's locale says.
QString percentText(double value) {
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr;
    QString text = QString::fromLatin1(digits, static_cast<qsizetype>(end - digits));
    return text.rightJustified(6, QLatin1Char(' ')) + QLatin1Char('%');
}

QFont segoe(int lineHeight, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    // Heights are whole lines; Qt sizes by the em, about 1/1.15 of a line in these faces.
    font.setPixelSize(static_cast<int>(std::lround(lineHeight / 1.15)));
    font.setBold(bold);
    return font;
}

QLabel* greyLabel(QWidget* parent, const QString& text, QRect place) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    label->setPalette(palette);
    return label;
}

} // namespace

RadioOptionsWindow::RadioOptionsWindow(App& app, QWidget* owner)
    : DialogWindow(owner, "CustomRadioDialogClass", "Radio Options", 600, 480), app_(app) {
    // A topmost window with a caption and a close box only, at a fixed place and size.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(600, 480);
    move(100, 100);

    const std::array<std::pair<const char*, QRect>, 3> groups = {{
        {"Local Music Settings", {10, 10, 280, 300}},
        {"Internet Radio Settings", {300, 10, 280, 120}},
        {"Book Settings", {300, 190, 280, 120}},
    }};
    for (const auto& [title, place] : groups) {
        auto* group = new QGroupBox(QString::fromUtf8(title), this);
        group->setGeometry(place);
        group->setFont(segoe(18, true));
    }

    for (const Field& f : kFields) {
        // The label sits at the group's left edge, up to the share label when it has one.
        const int left = f.x < 400 ? 20 : 310;
        greyLabel(this, QString::fromUtf8(f.label), {left, f.y, f.share ? 88 : 200, 20});
        auto* field = new QSpinBox(this);
        field->setObjectName(QString::number(f.id));
        field->setGeometry(f.x, f.y, 50, 20);
        field->setRange(f.min, f.max);
        field->setValue(std::clamp(shown(app_, f), f.min, f.max));
        fields_.push_back(field);
        connect(field, &QSpinBox::valueChanged, this, [this, &f](int value) {
            store(app_, f, value);
            if (f.share)
                showShares();
        });
    }
    for (const ShareLabel& s : kShares) {
        QLabel* label = greyLabel(this, {}, {s.x, s.y, 60, 20});
        label->setObjectName(QString::number(s.id));
        shares_.push_back(label);
    }

    QPushButton* exit = addButton("Exit", 4001, {10, 330, 560, 25});
    connect(exit, &QPushButton::clicked, this, [this] { exitWindow(); });
    QLabel* note = greyLabel(this,
                             QStringLiteral("Note: Local Music includes crossfade, No Song Repeat, "
                                            "and soundfont change options.\nBook settings adjust "
                                            "book playback speed and play durations for all "
                                            "music types."),
                             {10, 380, 560, 40});
    note->setFont(segoe(14, false));
    note->setWordWrap(true);
    showShares();
}

void RadioOptionsWindow::showShares() {
    const MusicSettings& s = app_.settings;
    const int weights[] = {s.rawMIDI, s.rawMP3, s.rawTracker, s.rawFav, s.rawRadio};
    const double total = double(s.rawMIDI) + s.rawRadio + s.rawFav + s.rawMP3 + s.rawTracker;
    for (std::size_t i = 0; i < std::size(weights); ++i)
        shares_[i]->setText(total <= 0 ? QStringLiteral("0.0%")
                                       : percentText(weights[i] / total * 100.0));
    // The book speed as "%3d%%".
    const int speed = fields_[kBookSpeedField]->value();
    shares_[5]->setText(QString::number(speed).rightJustified(3, QLatin1Char(' ')) +
                        QLatin1Char('%'));
}

void RadioOptionsWindow::exitWindow() {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const Field& f = kFields[i];
        // A setting the field already shows keeps what the field cannot show (the fade's
        // milliseconds, a fraction of the book speed).
        if (f.readAtExit && shown(app_, f) != fields_[i]->value())
            store(app_, f, fields_[i]->value());
    }
    close();
}

RadioOptionsWindow* openRadioOptions(App& app, QWidget* owner) {
    auto* window = new RadioOptionsWindow(app, owner);
    window->show();
    return window;
}

} // namespace tr

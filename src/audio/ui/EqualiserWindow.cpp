#include "audio/ui/EqualiserWindow.hpp"

#include "app/App.hpp"
#include "audio/Equaliser.hpp"
#include "audio/Lifecycle.hpp"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdio>

namespace tr {
namespace {

constexpr int kSliderRange = 150; // tenths of a dB either side of 0

QFont windowFont(int lineHeight, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    // Sizes are line heights; Qt sizes by the em, about 1/1.15 of a line in these faces.
    font.setPixelSize(static_cast<int>(std::lround(lineHeight / 1.15)));
    font.setBold(bold);
    return font;
}

// "Bass\n+6.0 dB", "31 Hz\n-2.5 dB"; without the sign text, "Treble\n0.0 dB".
QString gainLabel(int index, float gain, bool withSign) {
    char text[64];
    const char* sign = withSign && gain >= 0.0f ? "+" : "";
    if (index < 2)
        std::snprintf(text, sizeof text, "%s\n%s%.1f dB", index == 0 ? "Bass" : "Treble", sign,
                      double(gain));
    else
        std::snprintf(text, sizeof text, "%d Hz\n%s%.1f dB",
                      int(eqBandCentres()[size_t(index - 2)]), sign, double(gain));
    return QString::fromUtf8(text);
}

class EqualiserWindow final : public QWidget {
public:
    EqualiserWindow(App& app, QWidget* owner) : QWidget(owner, Qt::Window), app_(app) {
        setObjectName(QStringLiteral("CustomEQDialogClass"));
        setWindowTitle(QStringLiteral("Custom User EQ"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedSize(820, 450);
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        setPalette(palette);
        setFont(windowFont(16, false));

        auto* title = new QLabel(QStringLiteral("Custom Equalizer"), this);
        title->setGeometry(220, 10, 380, 30);
        title->setAlignment(Qt::AlignCenter);
        title->setFont(windowFont(24, true));

        target_ = new QComboBox(this);
        target_->setObjectName(QStringLiteral("target"));
        target_->setGeometry(20, 10, 200, 30);
        target_->addItems({QStringLiteral("Music"), QStringLiteral("Audiobook")});
        target_->setCurrentIndex(app_.audio.eq.eqAudiobookMode ? 1 : 0);

        presets_ = new QComboBox(this);
        presets_->setObjectName(QStringLiteral("presets"));
        presets_->setGeometry(600, 10, 200, 30);
        for (const EqPreset& p : eqPresets())
            presets_->addItem(QString::fromUtf8(p.name));

        for (int k = 0; k < kEqGainCount; ++k) {
            auto* slider = new QSlider(Qt::Vertical, this);
            slider->setObjectName(QStringLiteral("slider%1").arg(k));
            slider->setGeometry(60 + 60 * k, 50, 30, 250);
            slider->setRange(-kSliderRange, kSliderRange);
            slider->setTickPosition(QSlider::TicksBothSides);
            slider->setTickInterval(50);
            connect(slider, &QSlider::valueChanged, this, [this, k](int v) { sliderMoved(k, v); });
            sliders_[size_t(k)] = slider;
            auto* label = new QLabel(this);
            label->setObjectName(QStringLiteral("label%1").arg(k));
            label->setGeometry(50 + 60 * k, 310, 60, 40);
            label->setAlignment(Qt::AlignCenter);
            labels_[size_t(k)] = label;
        }

        auto* reset = new QPushButton(QStringLiteral("Reset EQ"), this);
        reset->setObjectName(QStringLiteral("reset"));
        reset->setGeometry(300, 360, 100, 30);
        auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
        closeButton->setObjectName(QStringLiteral("close"));
        closeButton->setGeometry(420, 360, 100, 30);

        connect(target_, &QComboBox::activated, this, [this](int i) { targetChosen(i); });
        connect(presets_, &QComboBox::activated, this, [this](int i) { presetChosen(i); });
        connect(reset, &QPushButton::clicked, this, [this] { resetGains(); });
        connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

        loadEqSettings(app_);
        showTarget(true);
    }

    // The player exiting with the window open closes it without a close event: the gains
    // are kept all the same.
    ~EqualiserWindow() override {
        if (!saved_)
            saveEqSettings(app_);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        saveEqSettings(app_);
        saved_ = true;
        event->accept();
    }

private:
    EqSetting& setting() { return eqSetting(app_, eqCurrentTarget(app_)); }

    // Sliders, labels and the preset list from the current target's setting, a stored preset
    // applied again when `reapply`; then the setting goes on the target's channel.
    void showTarget(bool reapply) {
        const int preset = setting().currentPreset;
        const bool known = preset >= 0 && preset < kEqPresetCount;
        if (reapply && known)
            applyEqPreset(app_, preset);
        for (int k = 0; k < kEqGainCount; ++k)
            showGain(k, eqGain(setting(), k), true);
        presets_->setCurrentIndex(known ? preset : -1);
        const EqTarget target = eqCurrentTarget(app_);
        attachEq(app_, target, eqTargetChannel(app_, target));
    }

    void showGain(int k, float gain, bool withSign) {
        updating_ = true;
        sliders_[size_t(k)]->setValue(static_cast<int>(std::lround(gain * 10.0f)));
        updating_ = false;
        labels_[size_t(k)]->setText(gainLabel(k, gain, withSign));
    }

    void sliderMoved(int k, int value) {
        if (updating_)
            return;
        setting().currentPreset = -1;
        presets_->setCurrentIndex(-1);
        const float gain = static_cast<float>(value) / 10.0f;
        setEqGain(app_, k, gain);
        labels_[size_t(k)]->setText(gainLabel(k, gain, true));
    }

    void presetChosen(int index) {
        applyEqPreset(app_, index);
        for (int k = 0; k < kEqGainCount; ++k)
            showGain(k, eqGain(setting(), k), true);
    }

    void resetGains() {
        setting().currentPreset = 0;
        presets_->setCurrentIndex(0);
        for (int k = 0; k < kEqGainCount; ++k) {
            setEqGain(app_, k, 0.0f);
            showGain(k, 0.0f, false);
        }
    }

    void targetChosen(int index) {
        saveEqSettings(app_);
        app_.audio.eq.eqAudiobookMode = index == 1;
        loadEqSettings(app_);
        showTarget(false);
    }

    App& app_;
    QComboBox* target_ = nullptr;
    QComboBox* presets_ = nullptr;
    std::array<QSlider*, kEqGainCount> sliders_{};
    std::array<QLabel*, kEqGainCount> labels_{};
    bool updating_ = false; // the window sets a slider itself: not a user's move
    bool saved_ = false;    // closed, and saved then
};

} // namespace

QWidget* openEqualiserWindow(App& app, QWidget* owner) {
    if (owner)
        if (auto* open = owner->findChild<QWidget*>(QStringLiteral("CustomEQDialogClass"),
                                                    Qt::FindDirectChildrenOnly)) {
            open->raise();
            open->activateWindow();
            return open;
        }
    auto* window = new EqualiserWindow(app, owner);
    window->show();
    return window;
}

} // namespace tr

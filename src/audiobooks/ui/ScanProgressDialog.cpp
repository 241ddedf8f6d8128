#include "audiobooks/ui/ScanProgressDialog.hpp"

#include "app/App.hpp"
#include "platform/ui/UiService.hpp"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace tr {
namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

QLabel* centredLabel(QWidget* parent, const char* text, int y) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(20, y, 360, 30);
    return label;
}

} // namespace

ScanProgressDialog::ScanProgressDialog(App& app, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      app_(app), progress_(app.audiobooks.scan) {
    setObjectName(QStringLiteral("ProgressDialogClass"));
    setWindowTitle(QStringLiteral("Caching Audiobooks"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(480, 270);
    bar_ = new QProgressBar(this);
    bar_->setGeometry(20, 60, 360, 30);
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    status_ = centredLabel(this, "Preparing to cache audiobooks...", 20);
    percent_ = centredLabel(this, "0%", 100);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setGeometry(150, 150, 100, 30);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &ScanProgressDialog::refresh);
    timer_->start(100);
}

void ScanProgressDialog::refresh() {
    if (finishing_)
        return;
    ScanProgress& p = *progress_;
    if (!p.cachingInProgress.load()) {
        // Finished (or cancelled): show it complete for half a second, then go.
        finishing_ = true;
        timer_->stop();
        bar_->setRange(0, 100);
        bar_->setValue(100);
        status_->setText(QStringLiteral("Caching complete!"));
        percent_->setText(QStringLiteral("100%"));
        QTimer::singleShot(500, this, [this] {
            finishing_ = true;
            QDialog::done(0);
        });
        return;
    }
    if (p.countingInProgress.load()) {
        if (!marquee_) {
            bar_->setRange(0, 0); // a busy bar while the total is not known
            marquee_ = true;
        }
        status_->setText(QStringLiteral("Counting total items..."));
        percent_->clear();
        return;
    }
    if (marquee_) {
        bar_->setRange(0, 100);
        marquee_ = false;
    }
    const int percent = p.scanProgressPercent.load();
    bar_->setValue(std::min(percent, 100));
    status_->setText(q(p.status()));
    percent_->setText(QString::asprintf("%d%%", percent));
}

QString ScanProgressDialog::statusText() const {
    return status_->text();
}
QString ScanProgressDialog::percentText() const {
    return percent_->text();
}
bool ScanProgressDialog::busyBar() const {
    return bar_->maximum() == 0;
}
int ScanProgressDialog::barValue() const {
    return bar_->value();
}

bool ScanProgressDialog::mayClose() {
    if (finishing_ || !progress_->cachingInProgress.load())
        return true;
    if (!app_.ui.askYesNo("Confirm", "Caching is still in progress. Do you want to cancel?"))
        return false;
    // Only the display ends: the worker finishes its scan and the result is still taken in.
    progress_->cachingInProgress = false;
    return true;
}

void ScanProgressDialog::closeEvent(QCloseEvent* event) {
    if (mayClose()) {
        finishing_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

void ScanProgressDialog::reject() {
    close(); // Escape asks like the close box
}

void installScanProgressWindow(App& app, QWidget* owner) {
    app.audiobooks.openScanProgressWindow = [&app, owner] {
        auto* dialog = new ScanProgressDialog(app, owner);
        dialog->show();
    };
}

} // namespace tr

#include "app/ui/UpdateWindow.hpp"

#include "app/App.hpp"
#include "app/UpdateCheck.hpp"
#include "platform/ui/UiService.hpp"

#include <QCheckBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace tr {

UpdateWindow::UpdateWindow(App& app, QWidget* owner, std::optional<std::string> known)
    : DialogWindow(owner, "CustomSearchDialogClass", "Update Tarrowmere", 520, 250), app_(app) {
    QPushButton* exit = addButton("Exit", 4001, {10, 150, 450, 25});
    QPushButton* downloads = addButton("Go To Downloads Page", 3013, {10, 115, 450, 25});
    auto* noCheck = new QCheckBox(QStringLiteral("Do not check for automatic updates"), this);
    noCheck->setObjectName(QStringLiteral("3014"));
    noCheck->setGeometry(40, 70, 400, 25);
    noCheck->setChecked(!app_.settings.versionCheck);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(downloads, &QPushButton::clicked, this,
            [this] { app_.ui.openWebPage(kDownloadsPage); });
    connect(noCheck, &QCheckBox::clicked, this,
            [this](bool checked) { app_.settings.versionCheck = !checked; });
    if (known) {
        showResult(std::move(known));
        return;
    }
    // The answer may come after the window has closed.
    QPointer<UpdateWindow> self(this);
    runUpdateCheck(app_, [self](std::optional<std::string> newer) {
        if (self)
            self->showResult(std::move(newer));
    });
}

void UpdateWindow::showResult(std::optional<std::string> newer) {
    checking_ = false;
    newer_ = std::move(newer);
    update();
}

QString UpdateWindow::message() const {
    if (checking_)
        return QStringLiteral("Checking for updates...");
    if (newer_)
        return QStringLiteral("Update Available! The latest version is ") + qtText(*newer_) +
               QStringLiteral(" Current Version ") + QString::fromUtf8(kCurrentVersion);
    return QStringLiteral("You are using the latest version ");
}

void UpdateWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect place = newer_ ? QRect(10, 10, 440, 80) : QRect(10, 10, 400, 80);
    drawText(painter, place, message(), 25);
}

UpdateWindow* openUpdateWindow(App& app, QWidget* owner, std::optional<std::string> known) {
    auto* window = new UpdateWindow(app, owner, std::move(known));
    window->show();
    return window;
}

void checkForUpdateAtStart(App& app, QWidget* owner) {
    QPointer<QWidget> guard(owner);
    runUpdateCheck(app, [&app, guard](std::optional<std::string> newer) {
        if (newer && guard)
            openUpdateWindow(app, guard, std::move(newer));
    });
}

} // namespace tr

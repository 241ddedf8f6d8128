#include "ui/QtUiService.hpp"

#include "common/Log.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QUrl>

namespace tr {
namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

QWidget* QtUiService::dialogParent() const {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return window_;
}

void QtUiService::messageBox(const std::string& title, const std::string& text, MessageIcon icon) {
    // The player has no console: the box's text on the error stream too, for a redirected run.
    logErr(title + ": " + text);
    QMessageBox box(qtIcon(icon), q(title), q(text), QMessageBox::Ok, dialogParent());
    box.exec();
}

bool QtUiService::askYesNo(const std::string& title, const std::string& text) {
    return QMessageBox::question(dialogParent(), q(title), q(text)) == QMessageBox::Yes;
}

std::optional<std::string> QtUiService::pickFolder(const std::string& title) {
    const QString folder = QFileDialog::getExistingDirectory(dialogParent(), q(title));
    if (folder.isEmpty())
        return std::nullopt;
    // The file system's own bytes, as the folder scan expects them.
    const QByteArray bytes = QFile::encodeName(QDir::toNativeSeparators(folder));
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void QtUiService::openWebPage(const std::string& url) {
    QDesktopServices::openUrl(QUrl(q(url)));
}

void QtUiService::post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

} // namespace tr

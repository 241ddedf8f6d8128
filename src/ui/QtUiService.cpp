#include "ui/QtUiService.hpp"

#include "common/Log.hpp"

#include <QDesktopServices>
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
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

void QtUiService::messageBox(const std::string& title, const std::string& text, MessageIcon icon) {
    // The player has no console: the box's text on the error stream too, for a redirected run.
    logErr(title + ": " + text);
    QMessageBox box(qtIcon(icon), q(title), q(text), QMessageBox::Ok, window_);
    box.exec();
}

bool QtUiService::askYesNo(const std::string& title, const std::string& text) {
    return QMessageBox::question(window_, q(title), q(text)) == QMessageBox::Yes;
}

void QtUiService::openWebPage(const std::string& url) {
    QDesktopServices::openUrl(QUrl(q(url)));
}

void QtUiService::post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

} // namespace tr

#include "platform/ui/qt/DialogWindow.hpp"

#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace tr {

DialogWindow::DialogWindow(QWidget* owner, const char* windowClass, const char* title, int w, int h)
    : QWidget(owner, Qt::Window) {
    setObjectName(QString::fromUtf8(windowClass));
    setWindowTitle(QString::fromUtf8(title));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    resize(w, h);
}

QPushButton* DialogWindow::addButton(const char* text, int id, QRect place) {
    auto* button = new QPushButton(QString::fromUtf8(text), this);
    button->setObjectName(QString::number(id));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* DialogWindow::addEdit(int id, QRect place) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    edit->setGeometry(place);
    return edit;
}

QListWidget* DialogWindow::addList(int id, QRect place) {
    auto* list = new QListWidget(this);
    list->setObjectName(QString::number(id));
    list->setGeometry(place);
    list->setFrameShape(QFrame::Box);
    return list;
}

void DialogWindow::drawText(QPainter& painter, QRect place, const QString& text, int pixelHeight,
                            bool bold, int flags) {
    QFont font(QStringLiteral("Arial"));
    font.setBold(bold);
    // The height is the font's whole line (ascent and descent), as window fonts are asked for
    // by height; Qt sizes a font by its em, which is smaller than its line.
    font.setPixelSize(pixelHeight);
    const int line = QFontMetrics(font).height();
    if (line > pixelHeight)
        font.setPixelSize(std::max(1, pixelHeight * pixelHeight / line));
    painter.setFont(font);
    painter.drawText(place, flags, text);
}

QString qtText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string stdText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace tr

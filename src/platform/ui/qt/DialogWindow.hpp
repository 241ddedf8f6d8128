#pragma once
// The common frame of the option windows: a top-level window owned by the main window, its
// client area of a fixed design size in pixels, and controls placed at given client positions.
// Each control's object name is its control number, so tests and scripts find it by number.
// The window deletes itself when closed. User-interface thread only.

#include <QRect>
#include <QString>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPainter;
class QPushButton;

namespace tr {

class DialogWindow : public QWidget {
    Q_OBJECT
public:
    // `windowClass` becomes the object name, `title` the caption; the client area is w x h.
    DialogWindow(QWidget* owner, const char* windowClass, const char* title, int w, int h);

    // The control of number `id`, or null.
    template <typename T> T* control(int id) const { return findChild<T*>(QString::number(id)); }

protected:
    QPushButton* addButton(const char* text, int id, QRect place);
    QLineEdit* addEdit(int id, QRect place);
    QListWidget* addList(int id, QRect place);

    // "Arial" text whose lines are `pixelHeight` high, in `place`, word-wrapped unless `flags`
    // say otherwise, in the painter's pen.
    static void drawText(QPainter& painter, QRect place, const QString& text, int pixelHeight,
                         bool bold = false, int flags = Qt::TextWordWrap);
};

// UTF-8 (or file-system bytes) to and from Qt text.
QString qtText(const std::string& text);
std::string stdText(const QString& text);

} // namespace tr

#pragma once
// The "Favorite Options" window: the favourite count of what plays now, the favourites filter
// of the song choice, and clearing every favourite.

#include "platform/ui/qt/DialogWindow.hpp"

class QPushButton;
class QSpinBox;
class QTimer;

namespace tr {

struct App;

class FavoriteWindow final : public DialogWindow {
    Q_OBJECT
public:
    FavoriteWindow(App& app, QWidget* owner);

    // The once-a-second refresh: the count field follows the current song's count.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    App& app_;
    QSpinBox* count_;
    QPushButton* filter_;
    QTimer* timer_;
};

FavoriteWindow* openFavoriteOptions(App& app, QWidget* owner);

} // namespace tr

#pragma once
// The "Song Information" window: the library's counts, the song history, the soundfont and the
// song playing, and the lifetime statistics.

#include "platform/ui/qt/DialogWindow.hpp"

#include <string>
#include <vector>

class QTimer;

namespace tr {

struct App;

// One line of text at a client position.
struct PlacedText {
    int x = 0;
    int y = 0;
    std::string text;
    bool bold = false; // the statistics box titles
    bool operator==(const PlacedText&) const = default;
};

// Everything the window writes, top to bottom; the statistics boxes are five frames of 580 x 80
// pixels at x 10 and y 280, 365, 450, 535 and 620.
std::vector<PlacedText> songInformationText(const App& app);

class SongInfoWindow final : public DialogWindow {
    Q_OBJECT
public:
    SongInfoWindow(App& app, QWidget* owner);

    // The 100 ms refresh: repaints when what the window shows has changed.
    void refresh();
    // The text of the last paint.
    const std::vector<PlacedText>& shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    App& app_;
    QTimer* timer_;
    std::vector<PlacedText> shown_;
};

SongInfoWindow* openSongInfoWindow(App& app, QWidget* owner);

} // namespace tr

#include "library/ui/SongInfoWindow.hpp"

#include "app/App.hpp"
#include "library/History.hpp"
#include "library/Lifecycle.hpp"
#include "library/Stats.hpp"

#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace tr {
namespace {

constexpr int kLineHeight = 20;
constexpr int kBoxLeft = 10;
constexpr int kBoxWidth = 580;
constexpr int kBoxHeight = 80;
constexpr int kBoxTops[] = {280, 365, 450, 535, 620};

template <typename... Args> std::string format(const char* pattern, Args... args) {
    char line[512];
    std::snprintf(line, sizeof line, pattern, args...);
    return line;
}

std::string thousands(int64_t value) {
    return formatThousands(value);
}

// formatDuration takes 32-bit seconds; larger totals wrap.
std::string duration(uint64_t seconds) {
    return formatDuration(static_cast<int32_t>(static_cast<uint32_t>(seconds)));
}

void statsBox(std::vector<PlacedText>& out, int top, const char* title, const KindStats& kind) {
    out.push_back({kBoxLeft, top + 5, title, true});
    const unsigned long long plays = kind.count;
    out.push_back({15, top + 30, format("Plays: %llu", plays)});
    out.push_back(
        {300, top + 30, format("Total Time: %s", duration(kind.totalPlayTimeSeconds).c_str())});
    const uint64_t average = kind.count == 0 ? 0 : kind.totalPlayTimeSeconds / kind.count;
    out.push_back({15, top + 55, format("Avg Time: %s", duration(average).c_str())});
}

} // namespace

std::vector<PlacedText> songInformationText(const App& app) {
    const LibraryCounts& c = app.library.counts;
    const PlayerState& p = app.stations.player;
    const AudioSoundfonts& fonts = app.audio.soundfonts;
    std::vector<PlacedText> out;
    out.push_back({10, 10,
                   format("Total Songs: %s  |  MIDI: %s  |  MP3: %s  |  Tracker: %s  |  Fav: %s",
                          thousands(c.songCount).c_str(), thousands(c.midiSongCount).c_str(),
                          thousands(c.mp3SongCount).c_str(), thousands(c.trackerSongCount).c_str(),
                          thousands(c.favoriteSongCount).c_str())});
    out.push_back({10, 30,
                   format("Total Songs (with favorite count): %s (%s)",
                          thousands(c.songCount).c_str(), thousands(p.weightedSongCount).c_str())});
    out.push_back({10, 50,
                   format("Radio Stations: %d  |  Local: %d  |  iRadio: %d",
                          c.playlistCount + c.internetStationCount, c.playlistCount,
                          c.internetStationCount)});
    out.push_back({10, 70,
                   format("Song History: %d  |  Current Position: %d", p.historyCount,
                          p.historyPosition + 1)});
    out.push_back({10, 110,
                   format("Current Sound Font: %d (%d)", fonts.currentSoundfontIndex + 1,
                          static_cast<int>(fonts.list.size()))});
    const int font = fonts.currentSoundfontIndex;
    out.push_back({10, 130,
                   font >= 0 && static_cast<std::size_t>(font) < fonts.list.size()
                       ? fonts.list[static_cast<std::size_t>(font)]
                       : std::string()});
    out.push_back({10, 170, "Current Song:"});
    out.push_back({10, 190, app.audio.currentSongPath});

    const PlayerStats& s = app.stations.stats.record;
    statsBox(out, kBoxTops[0], "MIDI Statistics", s.midi);
    statsBox(out, kBoxTops[1], "MP3 Statistics", s.mp3);
    statsBox(out, kBoxTops[2], "Tracker Statistics", s.tracker);
    statsBox(out, kBoxTops[3], "Internet Radio Statistics", s.internetRadio);
    const int top = kBoxTops[4];
    const unsigned long long played =
        s.midi.count + s.mp3.count + s.tracker.count + s.internetRadio.count;
    const unsigned long long launches = s.launchCount;
    out.push_back({kBoxLeft, top + 5, "Total Statistics", true});
    out.push_back({15, top + 30, format("Total Songs Played: %llu", played)});
    out.push_back(
        {300, top + 30, format("All-time Runtime: %s", duration(s.totalRunTimeSeconds).c_str())});
    out.push_back(
        {15, top + 55, format("Session Runtime: %s", duration(sessionSeconds(app)).c_str())});
    out.push_back({300, top + 55, format("Program Launches: %llu", launches)});
    return out;
}

SongInfoWindow::SongInfoWindow(App& app, QWidget* owner)
    : DialogWindow(owner, "CustomInfoDialogClass", "Song Information", 640, 820), app_(app),
      timer_(new QTimer(this)) {
    recountLibrary(app_);
    QPushButton* exit = addButton("Exit", 4001, {10, 720, 560, 35});
    QPushButton* clear = addButton("Clear Song History", 3012, {350, 70, 160, 25});
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(clear, &QPushButton::clicked, this, [this] {
        clearSongHistory(app_);
        update();
    });
    connect(timer_, &QTimer::timeout, this, &SongInfoWindow::refresh);
    timer_->start(100);
    shown_ = songInformationText(app_);
}

void SongInfoWindow::refresh() {
    if (songInformationText(app_) != shown_)
        update();
}

void SongInfoWindow::paintEvent(QPaintEvent*) {
    shown_ = songInformationText(app_);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int width = this->width();
    for (const PlacedText& t : shown_) {
        if (t.bold) // a statistics box title, centred at the top of its frame
            drawText(painter, {kBoxLeft, t.y, kBoxWidth, kLineHeight + 4}, qtText(t.text), 20, true,
                     Qt::AlignHCenter | Qt::AlignTop);
        else if (t.y >= kBoxTops[0])
            drawText(painter, {t.x, t.y, kBoxLeft + kBoxWidth - t.x, kLineHeight + 4},
                     qtText(t.text), 20, false, Qt::AlignLeft | Qt::AlignTop);
        else
            drawText(painter, {t.x, t.y, width - t.x, kLineHeight}, qtText(t.text), 18, false,
                     Qt::AlignLeft | Qt::AlignTop);
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    for (int top : kBoxTops)
        painter.drawRect(kBoxLeft, top, kBoxWidth, kBoxHeight);
}

SongInfoWindow* openSongInfoWindow(App& app, QWidget* owner) {
    auto* window = new SongInfoWindow(app, owner);
    window->show();
    return window;
}

} // namespace tr

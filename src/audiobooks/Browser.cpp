#include "audiobooks/Browser.hpp"

#include "app/App.hpp"
#include "audiobooks/Playback.hpp"

#include <algorithm>

namespace tr {
namespace {

constexpr int32_t kPageSize = 10;

bool seriesFinished(const AudioBookSeries& s) {
    return !s.books.empty() && std::all_of(s.books.begin(), s.books.end(),
                                           [](const AudioBook& b) { return b.isFinished; });
}

void sortByName(std::vector<BrowserEntry>& entries) {
    // Code point order of the names, a name before every longer name it begins.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BrowserEntry& a, const BrowserEntry& b) { return a.name < b.name; });
}

const AudioBookSeries* chosenSeries(const App& app) {
    const auto& list = app.audiobooks.library.audioBookSeries;
    const int32_t s = app.display.view.chosenSeries;
    return s >= 0 && s < static_cast<int32_t>(list.size()) ? &list[size_t(s)] : nullptr;
}

const AudioBook* chosenBook(const App& app) {
    const AudioBookSeries* s = chosenSeries(app);
    const int32_t b = app.display.view.chosenBook;
    return s && b >= 0 && b < static_cast<int32_t>(s->books.size()) ? &s->books[size_t(b)]
                                                                    : nullptr;
}

int32_t pagesOf(size_t entries) {
    return static_cast<int32_t>((entries + kPageSize - 1) / kPageSize);
}

} // namespace

std::vector<BrowserEntry> browserEntries(const App& app) {
    const AudioBookLibrary& l = app.audiobooks.library;
    const ViewState& v = app.display.view;
    const bool playing = l.audioBookPlaying;
    std::vector<BrowserEntry> out;
    if (v.browserLevel == 0) {
        for (size_t i = 0; i < l.audioBookSeries.size(); ++i) {
            const AudioBookSeries& s = l.audioBookSeries[i];
            if (v.inProgressOnly && !(s.progress > 0))
                continue;
            out.push_back({s.seriesName, int32_t(i), seriesFinished(s), s.progress,
                           playing && l.currentSeriesIndex == int32_t(i)});
        }
    } else if (v.browserLevel == 1) {
        if (const AudioBookSeries* s = chosenSeries(app))
            for (size_t i = 0; i < s->books.size(); ++i) {
                const AudioBook& b = s->books[i];
                if (v.inProgressOnly && !(b.progress > 0))
                    continue;
                out.push_back({b.title, int32_t(i), b.isFinished, b.progress,
                               playing && l.currentSeriesIndex == v.chosenSeries &&
                                   l.currentBookIndex == int32_t(i)});
            }
    } else if (const AudioBook* b = chosenBook(app)) {
        for (size_t i = 0; i < b->files.size(); ++i) {
            const AudioBookFile& f = b->files[i];
            const double progress = f.duration > 0 ? f.lastPosition / f.duration : 0.0;
            out.push_back({f.fileName, int32_t(i), f.isFinished, progress,
                           playing && l.currentSeriesIndex == v.chosenSeries &&
                               l.currentBookIndex == v.chosenBook &&
                               l.currentFileIndex == int32_t(i)});
        }
    }
    sortByName(out);
    return out;
}

int32_t browserPageCount(const App& app) {
    return pagesOf(browserEntries(app).size());
}

int32_t browserPage(const App& app) {
    const ViewState& v = app.display.view;
    const int32_t level = std::clamp(v.browserLevel, 0, 2);
    const int32_t pages = browserPageCount(app);
    return std::clamp(v.browserPage[size_t(level)], 0, std::max(0, pages - 1));
}

bool audioBookMode(const App& app) {
    return app.audiobooks.library.audioBookMode;
}

void setAudioBookMode(App& app, bool on) {
    AudioBookLibrary& l = app.audiobooks.library;
    ViewState& v = app.display.view;
    l.audioBookMode = on;
    app.display.displayRefreshRequested = true;
    if (!on)
        return;
    v.searchChooserOpen = false;
    const int32_t s = l.lastPlayedSeriesIndex, b = l.lastPlayedBookIndex;
    const bool known = s >= 0 && s < static_cast<int32_t>(l.audioBookSeries.size()) && b >= 0 &&
                       b < static_cast<int32_t>(l.audioBookSeries[size_t(s)].books.size());
    if (!known) {
        v.browserLevel = 0;
        v.chosenSeries = v.chosenBook = -1;
        v.browserPage = {};
        return;
    }
    v.browserLevel = 2;
    v.chosenSeries = s;
    v.chosenBook = b;
    const std::vector<BrowserEntry> files = browserEntries(app);
    v.browserPage[2] = 0;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].index == l.lastPlayedFileIndex)
            v.browserPage[2] = static_cast<int32_t>(i) / kPageSize;
}

void browserCellClicked(App& app, int cell, int64_t nowMs, int doubleClickMs) {
    ViewState& v = app.display.view;
    BrowserClicks& clicks = app.audiobooks.clicks;
    const std::vector<BrowserEntry> entries = browserEntries(app);
    const size_t i = static_cast<size_t>(browserPage(app)) * kPageSize + static_cast<size_t>(cell);
    if (cell < 0 || i >= entries.size())
        return;
    const int32_t index = entries[i].index;
    if (v.browserLevel == 0) {
        v.chosenSeries = index;
        v.browserLevel = 1;
        v.browserPage[1] = 0;
    } else if (v.browserLevel == 1) {
        v.chosenBook = index;
        v.browserLevel = 2;
        v.browserPage[2] = 0;
    } else {
        const bool wasPlaying = audioBookPlaying(app);
        const bool again =
            clicks.cell == cell && clicks.atMs >= 0 && nowMs - clicks.atMs <= doubleClickMs;
        selectAudioBookFile(app, v.chosenSeries, v.chosenBook, index);
        v.audioBookControlActive = true;
        if (wasPlaying && again)
            setAudioBookMode(app, false);
    }
    clicks.cell = cell;
    clicks.atMs = nowMs;
    app.display.displayRefreshRequested = true;
}

void browserPageStep(App& app, int step) {
    ViewState& v = app.display.view;
    const int32_t level = std::clamp(v.browserLevel, 0, 2);
    const int32_t pages = browserPageCount(app);
    int32_t& page = v.browserPage[size_t(level)];
    if (pages <= 0) {
        page = 0;
        return;
    }
    page = ((browserPage(app) + step) % pages + pages) % pages;
}

std::string audioBookPathLine(App& app) {
    const AudioBookLibrary& l = app.audiobooks.library;
    if (!l.audioBookPlaying)
        return {};
    const int32_t s = l.currentSeriesIndex, b = l.currentBookIndex, f = l.currentFileIndex;
    if (s < 0 || s >= static_cast<int32_t>(l.audioBookSeries.size()))
        return {};
    const AudioBookSeries& S = l.audioBookSeries[size_t(s)];
    if (b < 0 || b >= static_cast<int32_t>(S.books.size()))
        return S.seriesName;
    const AudioBook& B = S.books[size_t(b)];
    std::string line = S.seriesName + " > " + B.title;
    if (f >= 0 && f < static_cast<int32_t>(B.files.size()))
        line += " > " + B.files[size_t(f)].fileName;
    const std::vector<ChapterMark>& marks = app.audiobooks.player.chapters;
    if (!marks.empty()) {
        const double at = bookPosition(app);
        size_t i = 0;
        while (i + 1 < marks.size() && marks[i + 1].start <= at + 0.001)
            ++i;
        line +=
            " > " + (marks[i].title.empty() ? "Chapter " + std::to_string(i + 1) : marks[i].title);
    }
    return line;
}

} // namespace tr

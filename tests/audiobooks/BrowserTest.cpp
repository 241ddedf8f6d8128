// The audiobook browser: name-ordered lists, the in-progress filter, pages, clicks, and the
// screen drawn from them.

#include "audiobooks/Browser.hpp"
#include "audiobooks/BookFixture.hpp"
#include "audiobooks/Playback.hpp"
#include "display/Frame.hpp"
#include "display/PanelModel.hpp"
#include "display/RecordingCanvas.hpp"

#include <gtest/gtest.h>

namespace tr::test {
namespace {

std::vector<std::string> names(const std::vector<BrowserEntry>& entries) {
    std::vector<std::string> out;
    for (const BrowserEntry& e : entries)
        out.push_back(e.name);
    return out;
}

// A library of made-up records: no files are needed to browse.
AudioBookLibrary makeLibrary(int seriesCount, int filesPerBook) {
    AudioBookLibrary l;
    for (int s = 0; s < seriesCount; ++s) {
        AudioBookSeries series;
        series.seriesName = series.uniqueID = "Series " + std::string(1, char('Z' - s));
        for (const char* title : {"b", "B", "a"}) {
            AudioBook b;
            b.title = title;
            for (int f = filesPerBook; f > 0; --f) {
                AudioBookFile file;
                file.fileName = "File " + std::to_string(100 + f);
                file.duration = 10;
                b.files.push_back(file);
            }
            series.books.push_back(b);
        }
        l.audioBookSeries.push_back(series);
    }
    return l;
}

class Browser : public BookFixture {
protected:
    ViewState& view() { return app->display.view; }
};

TEST_F(Browser, ListsAreInNameOrderAndFilteredByProgress) {
    library() = makeLibrary(3, 2);
    EXPECT_EQ(names(browserEntries(*app)),
              (std::vector<std::string>{"Series X", "Series Y", "Series Z"}));
    view().browserLevel = 1;
    view().chosenSeries = 0;
    // Code point order: upper case before lower case, a name before its longer forms.
    EXPECT_EQ(names(browserEntries(*app)), (std::vector<std::string>{"B", "a", "b"}));
    const std::vector<BrowserEntry> listed = browserEntries(*app);
    EXPECT_EQ(listed[0].index, 1); // mapped back to the list position

    library().audioBookSeries[0].books[2].progress = 0.3;
    library().audioBookSeries[0].books[0].isFinished = true;
    library().audioBookSeries[0].books[0].progress = 1.0;
    library().audioBookSeries[1].progress = 0.1;
    view().inProgressOnly = true;
    EXPECT_EQ(names(browserEntries(*app)), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(browserEntries(*app)[1].finished);
    view().browserLevel = 0;
    EXPECT_EQ(names(browserEntries(*app)), (std::vector<std::string>{"Series Y"}));
    view().browserLevel = 2; // files are always all listed
    view().chosenBook = 0;
    EXPECT_EQ(browserEntries(*app).size(), 2u);
}

TEST_F(Browser, PagesWrapAndAnEmptyListStaysOnItsFirstPage) {
    browserPageStep(*app, 1);
    EXPECT_EQ(view().browserPage[0], 0);
    library() = makeLibrary(1, 23);
    view().browserLevel = 2;
    view().chosenSeries = 0;
    view().chosenBook = 0;
    EXPECT_EQ(browserPageCount(*app), 3);
    browserPageStep(*app, -1);
    EXPECT_EQ(view().browserPage[2], 2);
    browserPageStep(*app, 1);
    EXPECT_EQ(view().browserPage[2], 0);
    view().browserPage[2] = 9; // clamped to the last page
    EXPECT_EQ(browserPage(*app), 2);
}

TEST_F(Browser, OpeningShowsTheLastPlayedBookOnThePageOfItsFile) {
    library() = makeLibrary(2, 23);
    library().lastPlayedSeriesIndex = 1;
    library().lastPlayedBookIndex = 2;
    library().lastPlayedFileIndex = 0; // "File 123": the last by name, page 3
    setAudioBookMode(*app, true);
    EXPECT_TRUE(audioBookMode(*app));
    EXPECT_EQ(view().browserLevel, 2);
    EXPECT_EQ(view().chosenSeries, 1);
    EXPECT_EQ(view().chosenBook, 2);
    EXPECT_EQ(view().browserPage[2], 2);
    setAudioBookMode(*app, false);
    library().lastPlayedSeriesIndex = 5; // gone: the series list
    setAudioBookMode(*app, true);
    EXPECT_EQ(view().browserLevel, 0);
}

TEST_F(Browser, ClicksGoDownToAFileThatPlaysAndADoubleClickCloses) {
    startEngine();
    scanTree();
    library().lastPlayedSeriesIndex = -1; // nothing heard yet: the series list
    setAudioBookMode(*app, true);
    ASSERT_EQ(view().browserLevel, 0);
    // Series by name: Broken, Marked, Solo, Séries Ünö.
    browserCellClicked(*app, 3, 1000, 500);
    EXPECT_EQ(view().browserLevel, 1);
    EXPECT_EQ(view().chosenSeries, seriesIndex("Séries Ünö"));
    browserCellClicked(*app, 1, 2000, 500); // Book B
    EXPECT_EQ(view().browserLevel, 2);
    // Files by name: Alpha.ogg, beta.mp3, zeta.mp3.
    const int s = view().chosenSeries, b = view().chosenBook;
    browserCellClicked(*app, 2, 3000, 500);
    EXPECT_TRUE(audioBookPlaying(*app));
    EXPECT_TRUE(view().audioBookControlActive);
    EXPECT_EQ(library().currentFileIndex, fileIndex(s, b, "zeta.mp3"));
    EXPECT_EQ(library().audioBookSeries[size_t(s)].lastReadBookIndex, b);
    EXPECT_TRUE(audioBookMode(*app));
    browserCellClicked(*app, 2, 3300, 500); // again, within the double-click time
    EXPECT_FALSE(audioBookMode(*app));
    EXPECT_EQ(audioBookPathLine(*app), "Séries Ünö > Book B > zeta.mp3");

    // A finished file picked again starts from its beginning.
    auto& file = library().audioBookSeries[size_t(s)].books[size_t(b)].files[0];
    file.isFinished = true;
    file.lastPosition = file.duration;
    setAudioBookMode(*app, true);
    browserCellClicked(*app, 0, 9000, 500);
    EXPECT_NEAR(bookPosition(*app), 0.0, 0.05);
    EXPECT_TRUE(audioBookMode(*app));
}

TEST_F(Browser, TheScreenDrawsThePageWithItsControls) {
    DisplayState display;
    MusicSettings settings;
    PanelModel model;
    model.audioBookMode = true;
    model.bookBrowser.level = 1;
    model.bookBrowser.pages = 2;
    model.bookBrowser.pageIndex = 1;
    model.bookBrowser.speedPercent = 25;
    model.bookBrowser.page = {{"Heard", true, 1.0, false}, {"Playing", false, 0.4, true}};
    RecordingCanvas canvas(500, 155);
    drawFrame(display, settings, model, canvas, Scale::forClient(500, 155));
    EXPECT_NE(canvas.findText("Heard"), nullptr);
    EXPECT_NE(canvas.findText("Page 2 of 2"), nullptr);
    EXPECT_NE(canvas.findText("25%"), nullptr);
    EXPECT_NE(canvas.findText("40%"), nullptr); // the playing book's bar
    EXPECT_NE(canvas.findText("Playback Speed:"), nullptr);
    EXPECT_FALSE(display.slots.listCells[1].empty());
    EXPECT_TRUE(display.slots.listCells[2].empty());
    for (int slot : {17, 18, 19, 20, 23, 24})
        EXPECT_FALSE(display.slots.fixed[size_t(slot)].empty()) << slot;
    EXPECT_TRUE(display.slots.fixed[11].empty()); // not in the browser

    model.bookBrowser.level = 0;
    drawFrame(display, settings, model, canvas, Scale::forClient(500, 155));
    EXPECT_TRUE(display.slots.fixed[20].empty()); // no level up from the series list
}

} // namespace
} // namespace tr::test

// The "Caching Audiobooks" window follows the scan's shared progress from its own timer.

#include "audiobooks/ui/ScanProgressDialog.hpp"
#include "audiobooks/BookFixture.hpp"
#include "audiobooks/Scanner.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

namespace tr::test {
namespace {

class ProgressWindow : public BookFixture {
protected:
    // Runs the event loop until `done` holds (or 10 s pass).
    template <typename F> bool until(F done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            ui.runPosted();
        }
        return done();
    }
    ScanProgress& progress() { return *app->audiobooks.scan; }
};

TEST_F(ProgressWindow, ShowsCountingThePercentageAndClosesWhenDone) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QApplication qapp(argc, argv);
    progress().cachingInProgress = true;
    progress().countingInProgress = true;
    QPointer<ScanProgressDialog> w = new ScanProgressDialog(*app, nullptr);
    w->show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Caching Audiobooks"));
    w->refresh();
    EXPECT_TRUE(w->busyBar());
    EXPECT_EQ(w->statusText(), QStringLiteral("Counting total items..."));
    EXPECT_EQ(w->percentText(), QString());

    progress().countingInProgress = false;
    progress().scanProgressPercent = 42;
    progress().setStatus("Processing directory: Book A");
    w->refresh();
    EXPECT_FALSE(w->busyBar());
    EXPECT_EQ(w->barValue(), 42);
    EXPECT_EQ(w->statusText(), QStringLiteral("Processing directory: Book A"));
    EXPECT_EQ(w->percentText(), QStringLiteral("42%"));

    // Closing while the scan runs asks first; No keeps the window.
    ui.yesNoAnswer = false;
    w->close();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Confirm");
    EXPECT_EQ(ui.messages()[0].text, "Caching is still in progress. Do you want to cancel?");

    progress().cachingInProgress = false; // the worker is done
    ASSERT_TRUE(until([&] { return w->statusText() == QStringLiteral("Caching complete!"); }));
    EXPECT_EQ(w->percentText(), QStringLiteral("100%"));
    EXPECT_TRUE(until([&] { return w.isNull(); })); // closed half a second later
}

TEST_F(ProgressWindow, ACancelEndsOnlyTheDisplay) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QApplication qapp(argc, argv);
    buildTree(books.path());
    QPointer<ScanProgressDialog> w;
    app->audiobooks.openScanProgressWindow = [&] {
        w = new ScanProgressDialog(*app, nullptr);
        w->show();
    };
    ASSERT_TRUE(scanAllAudioBooks(*app));
    ASSERT_FALSE(w.isNull());
    ui.yesNoAnswer = true;
    w->close(); // "Yes" when it is still running; at once when it has just finished
    EXPECT_TRUE(until([&] { return w.isNull(); }));
    finishScan();
    EXPECT_EQ(library().audioBookSeries.size(), 4u); // the whole scan was taken in
}

} // namespace
} // namespace tr::test

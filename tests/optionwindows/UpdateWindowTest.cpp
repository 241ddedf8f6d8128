// The update check against a version file on a local server, and the "Update Tarrowmere"
// window that shows its answer.

#include "optionwindows/WindowFixture.hpp"

#include "app/App.hpp"
#include "app/UpdateCheck.hpp"
#include "app/ui/UpdateWindow.hpp"
#include "audio/PlayerFixture.hpp"
#include "platform/ui/UiService.hpp"
#include "support/FakeDirectory.hpp"
#include "support/StreamServer.hpp"
#include "support/TempDir.hpp"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <thread>

namespace tr::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPath = "/Downloads/version.txt";

StreamResponse versionFile(std::string body) {
    return reply("HTTP/1.1 200 OK", {"Content-Type: text/plain"}, std::move(body));
}

TEST(UpdateCheck, OnlyANewerVersionNumberInA200AnswerCounts) {
    StreamServer server;
    UpdateSource source{server.url(kPath), 3000ms};
    const struct {
        const char* name;
        StreamResponse response;
        bool newer;
        const char* latest;
    } cases[] = {
        {"newer", versionFile("1.2"), true, "1.2"},
        {"same", versionFile("1.1"), false, ""},
        {"same with a line end", versionFile("1.1\n"), false, ""},
        {"numerically newer", versionFile("1.10"), true, "1.10"},
        {"newer with white space", versionFile(" 2.0\r\n"), true, "2.0"},
        {"older", versionFile("1.0"), false, ""},
        {"same with a zero", versionFile("1.1.0"), false, ""},
        {"not a version", versionFile("<html>9.9</html>"), false, ""},
        {"empty", versionFile(""), false, ""},
        {"error page", reply("HTTP/1.1 404 Not Found", {"Content-Type: text/html"}, "1.5"), false,
         ""},
    };
    for (const auto& c : cases) {
        server.route(kPath, c.response);
        std::string latest;
        EXPECT_EQ(checkForUpdate(source, latest), c.newer) << c.name;
        EXPECT_EQ(latest, c.latest) << c.name;
    }
    // Never from a cache.
    const std::vector<std::string> headers = server.requestHeaders(kPath);
    EXPECT_NE(std::find(headers.begin(), headers.end(), "Cache-Control: no-cache"), headers.end());
    EXPECT_EQ(server.lastTarget().rfind(std::string(kPath) + "?nocache=", 0), 0u)
        << server.lastTarget();
}

TEST(UpdateCheck, ASilentServerOrNoServerIsNoUpdate) {
    StreamServer server;
    server.route(kPath, noAnswer());
    CapturedLog log;
    std::string latest;
    EXPECT_FALSE(checkForUpdate({server.url(kPath), 300ms}, latest));
    EXPECT_FALSE(checkForUpdate({"http://127.0.0.1:" + std::to_string(closedPort()) + kPath, 300ms},
                                latest));
    EXPECT_EQ(latest, "");
    EXPECT_EQ(log.count("curl_easy_perform() failed: "), 2);
}

struct UpdateWindowTest : ::testing::Test {
    UpdateWindowTest() {
        qtApp();
        app.updateSource = {server.url(kPath), 2000ms};
    }
    // Runs the posted work until the window has its answer (the worker's request is real).
    void waitForAnswer() {
        for (int i = 0; i < 2000 && ui.runPosted() == 0; ++i)
            std::this_thread::sleep_for(5ms);
    }

    StreamServer server;
    TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 1u};
};

TEST_F(UpdateWindowTest, ShowsTheAnswerOfOneCheckPerOpen) {
    server.route(kPath, versionFile("1.2"));
    QPointer<UpdateWindow> window = openUpdateWindow(app, nullptr);
    EXPECT_EQ(window->objectName(), "CustomSearchDialogClass");
    EXPECT_EQ(window->windowTitle(), "Update Tarrowmere");
    EXPECT_EQ(window->size(), QSize(520, 250));
    waitForAnswer();
    EXPECT_EQ(window->message(), "Update Available! The latest version is 1.2 Current Version 1.1");
    for (int i = 0; i < 3; ++i)
        window->repaint();
    app.workers.joinAll();
    EXPECT_EQ(server.requestCount(kPath), 1) << "painting asks nothing";

    server.route(kPath, versionFile("1.1"));
    QPointer<UpdateWindow> second = openUpdateWindow(app, nullptr);
    waitForAnswer();
    EXPECT_EQ(second->message(), "You are using the latest version ");
    EXPECT_EQ(server.requestCount(kPath), 2);
    delete window.data();
    delete second.data();
}

TEST_F(UpdateWindowTest, AnAnswerAfterTheWindowClosedIsDropped) {
    server.route(kPath, versionFile("1.2"));
    QPointer<UpdateWindow> window = openUpdateWindow(app, nullptr);
    click(*window, 4001);
    QApplication::processEvents();
    ASSERT_TRUE(window.isNull());
    app.workers.joinAll();
    EXPECT_EQ(ui.runPosted(), 1); // reaches no window
}

TEST_F(UpdateWindowTest, TheCheckBoxSwitchesTheCheckAtStartAndTheButtonOpensTheDownloads) {
    server.route(kPath, versionFile("1.0"));
    app.settings.versionCheck = false;
    QPointer<UpdateWindow> window = openUpdateWindow(app, nullptr);
    auto* box = window->control<QCheckBox>(3014);
    EXPECT_EQ(box->text(), "Do not check for automatic updates");
    EXPECT_EQ(box->geometry(), QRect(40, 70, 400, 25));
    EXPECT_TRUE(box->isChecked());
    click(*window, 3014);
    EXPECT_TRUE(app.settings.versionCheck);
    click(*window, 3014);
    EXPECT_FALSE(app.settings.versionCheck);
    EXPECT_EQ(window->control<QPushButton>(3013)->geometry(), QRect(10, 115, 450, 25));
    EXPECT_EQ(window->control<QPushButton>(4001)->geometry(), QRect(10, 150, 450, 25));
    click(*window, 3013);
    EXPECT_EQ(ui.openedPages(), std::vector<std::string>{kDownloadsPage});
    waitForAnswer();
    EXPECT_EQ(window->message(), "You are using the latest version ");
    delete window.data();
}

TEST_F(UpdateWindowTest, TheCheckAtStartOpensTheWindowOnlyForANewerVersion) {
    QWidget owner;
    server.route(kPath, versionFile("1.1"));
    checkForUpdateAtStart(app, &owner);
    waitForAnswer();
    EXPECT_TRUE(owner.findChildren<UpdateWindow*>().isEmpty());

    server.route(kPath, versionFile("1.3"));
    checkForUpdateAtStart(app, &owner);
    waitForAnswer();
    const QList<UpdateWindow*> windows = owner.findChildren<UpdateWindow*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->message(),
              "Update Available! The latest version is 1.3 Current Version 1.1");
    app.workers.joinAll();
    EXPECT_EQ(server.requestCount(kPath), 2) << "the window shows the answer it was opened with";
}

} // namespace
} // namespace tr::test

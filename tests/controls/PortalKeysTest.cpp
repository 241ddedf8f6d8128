// Global shortcuts through the desktop portal, against a fake portal on a private session bus
// (its own dbus-daemon): the session, the shortcuts bound with their captions and keys, the
// presses that arrive, a new session for changed keys, and the line said when no portal answers.

#include "platform/keys/portal/PortalKeys.hpp"
#include "app/App.hpp"
#include "common/Log.hpp"
#include "input/Hotkeys.hpp"
#include "input/Lifecycle.hpp"
#include "platform/ui/UiService.hpp"
#include "support/SessionBus.hpp"
#include "support/TempDir.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace tr::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "portal_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

template <typename F> bool runUntil(F done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The portal's side: answers CreateSession and BindShortcuts through Request.Response signals,
// records what it was asked, and sends Activated and Deactivated when the test says so. It runs
// on a thread of its own, as a portal is another process: the player's start-up asks it and
// waits for the answer. Its records are read under `mutex`.
class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    mutable std::mutex mutex;

    struct Shortcut {
        QString id, description, trigger;
    };
    int sessions = 0;
    QStringList closed;
    QString session;
    std::vector<Shortcut> bound;
    int binds = 0;

    void press(const QString& id, bool down, const QString& inSession = {}) {
        std::lock_guard lock(mutex);
        QDBusMessage s = QDBusMessage::createSignal(
            kPath, kShortcuts, down ? QStringLiteral("Activated") : QStringLiteral("Deactivated"));
        s << QVariant::fromValue(QDBusObjectPath(inSession.isEmpty() ? session : inSession)) << id
          << qulonglong(1) << QVariantMap();
        bus_.send(s);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
        std::lock_guard lock(mutex);
        const QString member = m.member();
        if (member == QStringLiteral("Get")) {
            bus_.send(m.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        } else if (member == QStringLiteral("CreateSession")) {
            const auto options = qdbus_cast<QVariantMap>(m.arguments().at(0));
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender(m),
                               options.value(QStringLiteral("session_handle_token")).toString());
            ++sessions;
            answer(m, options, {{QStringLiteral("session_handle"), session}});
        } else if (member == QStringLiteral("BindShortcuts")) {
            ++binds;
            bound.clear();
            const QDBusArgument list = m.arguments().at(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure(); // (id, {description, preferred_trigger})
                list >> id >> properties;
                list.endStructure();
                bound.push_back({id, properties.value(QStringLiteral("description")).toString(),
                                 properties.value(QStringLiteral("preferred_trigger")).toString()});
            }
            list.endArray();
            answer(m, qdbus_cast<QVariantMap>(m.arguments().at(3)), {});
        } else if (member == QStringLiteral("Close")) {
            closed << m.path();
            bus_.send(m.createReply());
        } else {
            return false;
        }
        return true;
    }

private:
    static QString sender(const QDBusMessage& m) {
        QString s = m.service().mid(1);
        return s.replace(QLatin1Char('.'), QLatin1Char('_'));
    }
    // The request's object path in the reply, then its Response signal.
    void answer(const QDBusMessage& m, const QVariantMap& options, const QVariantMap& results) {
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                .arg(sender(m), options.value(QStringLiteral("handle_token")).toString());
        bus_.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << uint(0) << results;
        bus_.send(response);
    }
    QDBusConnection bus_;
};

class PortalKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        if (!bus.running())
            GTEST_SKIP() << "dbus-daemon is not available";
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(bus.address()), QStringLiteral("player")));
        ASSERT_TRUE(client->isConnected());
        setLogSink([this](bool err, std::string_view line) {
            (err ? errors : output).emplace_back(line);
        });
    }
    void TearDown() override {
        setLogSink({});
        keys.reset();
        client.reset();
        if (thread) {
            thread->quit();
            thread->wait();
        }
        portal.reset();
        thread.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("player"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }
    void startPortal() {
        QDBusConnection side = QDBusConnection::connectToBus(QString::fromStdString(bus.address()),
                                                             QStringLiteral("portal"));
        portal = std::make_unique<FakePortal>(side);
        thread = std::make_unique<QThread>();
        portal->moveToThread(thread.get());
        thread->start();
        ASSERT_TRUE(side.registerVirtualObject(kPath, portal.get(), QDBusConnection::SubPath));
        ASSERT_TRUE(side.registerService(kService));
    }
    void openKeys() {
        auto inner = std::make_unique<RecordingKeys>();
        recording = inner.get();
        keys = std::make_unique<PortalKeys>(*client, std::move(inner),
                                            "On Wayland, key binds reach only X programs.");
        keys->setHotkeyHandler([this](int id) { fired.push_back(id); });
        app.input.keys = keys.get();
    }

    SessionBus bus;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<QThread> thread;
    std::unique_ptr<FakePortal> portal;
    std::unique_ptr<PortalKeys> keys;
    RecordingKeys* recording = nullptr;
    TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 3u};
    std::vector<int> fired;
    std::vector<std::string> errors, output;
};

TEST_F(PortalKeysTest, TheActionsAreBoundWithTheirCaptionsAndKeysAndTheirPressesArrive) {
    startPortal();
    openKeys();
    ASSERT_TRUE(keys->available());
    app.input.bindings[0] = {0x4E, true, true, false, -1, -1};   // Ctrl+Alt+N
    app.input.bindings[9] = {0x74, false, false, false, -1, -1}; // F5
    registerGlobalHotkeys(app);
    auto binds = [&] {
        std::lock_guard lock(portal->mutex);
        return portal->binds;
    };
    ASSERT_TRUE(runUntil([&] { return binds() == 1; }));
    std::unique_lock lock(portal->mutex);
    EXPECT_EQ(portal->sessions, 1);
    ASSERT_EQ(portal->bound.size(), 16u); // 0 to 15 but the toggle, and 199
    std::map<QString, FakePortal::Shortcut> byId;
    for (const auto& s : portal->bound)
        byId[s.id] = s;
    EXPECT_EQ(byId.count(QStringLiteral("hotkey-10")), 0u);
    EXPECT_EQ(byId[QStringLiteral("hotkey-0")].description, "Next Song");
    EXPECT_EQ(byId[QStringLiteral("hotkey-0")].trigger, "CTRL+ALT+n");
    EXPECT_EQ(byId[QStringLiteral("hotkey-9")].description, "Quit");
    EXPECT_EQ(byId[QStringLiteral("hotkey-9")].trigger, "F5");
    EXPECT_EQ(byId[QStringLiteral("hotkey-199")].trigger, "CTRL+SHIFT+j");
    EXPECT_EQ(byId[QStringLiteral("hotkey-3")].trigger, ""); // unbound: the user may choose
    const QString first = portal->session;
    lock.unlock();
    ASSERT_TRUE(runUntil([&] {
        return !output.empty() && output.back() == "The desktop portal bound the global shortcuts.";
    }));
    EXPECT_EQ(output.front(), "On Wayland, key binds reach only X programs.");

    portal->press(QStringLiteral("hotkey-0"), true);
    ASSERT_TRUE(runUntil([&] { return fired.size() == 1; }));
    EXPECT_EQ(fired[0], 0);
    portal->press(QStringLiteral("hotkey-0"), true); // still held: no second press
    portal->press(QStringLiteral("hotkey-9"), true, QStringLiteral("/other/session"));
    portal->press(QStringLiteral("hotkey-0"), false);
    portal->press(QStringLiteral("hotkey-199"), true);
    ASSERT_TRUE(runUntil([&] { return fired.size() == 2; }));
    EXPECT_EQ(fired[1], 199);

    // Changed keys take a new session; the old one is closed.
    app.input.bindings[0] = {0x4D, true, false, false, -1, -1};
    reregisterGlobalHotkeys(app);
    ASSERT_TRUE(runUntil([&] { return binds() == 2; }));
    lock.lock();
    EXPECT_EQ(portal->sessions, 2);
    EXPECT_TRUE(portal->closed.contains(first));
    EXPECT_NE(portal->session, first);
    EXPECT_EQ(portal->bound.size(), 16u);
    lock.unlock();
    EXPECT_TRUE(errors.empty());
    // Key state and injection are the wrapped service's.
    EXPECT_TRUE(keys->sendKeyEvent(0x41, true));
    EXPECT_EQ(recording->sent.size(), 1u);
    EXPECT_EQ(keys->limitations(), "On Wayland, key binds reach only X programs.");
}

TEST_F(PortalKeysTest, WithoutAPortalOneLineSaysSoAndTheWindowIsTold) {
    openKeys();
    EXPECT_FALSE(keys->available());
    EXPECT_EQ(errors, std::vector<std::string>{
                          "No desktop portal offers global shortcuts: the hotkeys are off."});
    app.input.bindings[0] = {0x4E, true, true, false, -1, -1};
    registerGlobalHotkeys(app);
    EXPECT_EQ(errors.size(), 2u); // the bound key that could not be had, once
    EXPECT_NE(keys->limitations().find("Global hotkeys are off: no desktop portal offers global "
                                       "shortcuts."),
              std::string::npos);
    EXPECT_NE(keys->limitations().find("only X programs"), std::string::npos);
}

TEST(PortalTrigger, KeysAreNamedAsThePortalTakesThem) {
    EXPECT_EQ(PortalKeys::triggerOf(keymod::Control | keymod::Alt, 0x4E), "CTRL+ALT+n");
    EXPECT_EQ(PortalKeys::triggerOf(keymod::Shift, 0xBB), "SHIFT+equal");
    EXPECT_EQ(PortalKeys::triggerOf(0, 0x60), "KP_0");
    EXPECT_EQ(PortalKeys::triggerOf(keymod::Control, 0), "");
}

} // namespace
} // namespace tr::test

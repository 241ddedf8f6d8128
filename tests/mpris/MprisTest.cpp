// The media player interfaces on a private session bus: a second connection of the test calls
// every method and reads every property, as a desktop widget would, while the player plays on
// the engine's manual output.

#include "app/App.hpp"
#include "audio/Loudness.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Slots.hpp"
#include "mpris/MprisService.hpp"
#include "mpris/SongTags.hpp"
#include "support/SessionBus.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace tr::test {

// Records every PropertiesChanged and Seeked signal of the player.
class SignalLog : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;
public Q_SLOTS:
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
        if (interface == QStringLiteral("org.mpris.MediaPlayer2.Player"))
            changes.push_back(properties);
    }
    void seeked(qlonglong position) { seeks.push_back(position); }
};

namespace {

namespace fs = std::filesystem;

const QString kName = QStringLiteral("org.mpris.MediaPlayer2.TarrowmereRadio");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");

QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "mpris_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

class Mpris : public PlayerFixture {
protected:
    void SetUp() override {
        qtApp();
        if (!bus.running())
            GTEST_SKIP() << "dbus-daemon is not available";
        service = std::make_unique<MprisService>(
            *app, MprisService::WindowHooks{[this] { raised = true; }, {}});
        ASSERT_TRUE(service->start(QDBusConnection::connectToBus(
            QString::fromStdString(bus.address()), QStringLiteral("player"))));
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(bus.address()), QStringLiteral("client")));
        ASSERT_TRUE(client->isConnected());
        ASSERT_TRUE(client->connect(kName, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("PropertiesChanged"), &signals,
                                    SLOT(changed(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(client->connect(kName, kPath, kPlayer, QStringLiteral("Seeked"), &signals,
                                    SLOT(seeked(qlonglong))));
    }
    void TearDown() override {
        service.reset();
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("player"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    // A call from the client; the service answers on this thread meanwhile.
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, interface, method);
        m.setArguments(args);
        QDBusMessage reply = client->call(m, QDBus::BlockWithGui, 10000);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    QVariant get(const QString& interface, const QString& property) {
        QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("Get"), {interface, property});
        if (reply.arguments().isEmpty())
            return {};
        return reply.arguments().front().value<QDBusVariant>().variant();
    }
    QVariant player(const char* property) { return get(kPlayer, QString::fromUtf8(property)); }
    QVariantMap metadata() {
        QVariantMap m;
        player("Metadata").value<QDBusArgument>() >> m;
        return m;
    }
    // Spins the event loop (posted work included) until `done` or `limitMs`.
    bool waitFor(const std::function<bool()>& done, int limitMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ui.runPosted();
        }
        return done();
    }
    // The newest announced value of `property`, once one arrives.
    QVariant announced(const char* property) {
        waitFor([&] { return newestAnnounced(property).isValid(); });
        return newestAnnounced(property);
    }
    // Whether the newest announced value of `property` comes to satisfy `ok`: a song change
    // loads on a worker, so what it brings is announced once the new item plays.
    bool announcedSo(const char* property, const std::function<bool(const QVariant&)>& ok) {
        return waitFor([&] {
            const QVariant v = newestAnnounced(property);
            return v.isValid() && ok(v);
        });
    }
    QVariant newestAnnounced(const char* property) const {
        const QString key = QString::fromUtf8(property);
        for (auto it = signals.changes.rbegin(); it != signals.changes.rend(); ++it)
            if (it->contains(key))
                return it->value(key);
        return {};
    }
    QString trackId() {
        return metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    }

    SessionBus bus;
    SignalLog signals;
    std::unique_ptr<MprisService> service;
    std::unique_ptr<QDBusConnection> client;
    bool raised = false;
};

TEST_F(Mpris, PropertiesTellWhatPlays) {
    const fs::path tagged = data.path() / "tagged.flac";
    ASSERT_EQ(std::system(("ffmpeg -v quiet -y -i '" + media().flac +
                           "' -metadata title='Harbour Lights' -metadata artist='Ada Vale' "
                           "-c copy '" +
                           tagged.string() + "'")
                              .c_str()),
              0);
    useLibrary({{tagged.string()}});
    startPlaying();

    EXPECT_EQ(player("PlaybackStatus").toString(), QStringLiteral("Playing"));
    EXPECT_EQ(trackId(), QStringLiteral("/org/mpris/MediaPlayer2/TarrowmereRadio/track/") +
                             QString::number(playing()));
    // The file's own tags arrive from a worker; until then the title the panel shows.
    ASSERT_TRUE(waitFor([&] {
        return metadata().value(QStringLiteral("xesam:title")).toString() ==
               QStringLiteral("Harbour Lights");
    }));
    QVariantMap m = metadata();
    EXPECT_EQ(m.value(QStringLiteral("xesam:artist")).toStringList(),
              QStringList{QStringLiteral("Ada Vale")});
    EXPECT_EQ(m.value(QStringLiteral("xesam:album")).toString(),
              QString::fromStdString(app->library.playlists[0].albumName));
    EXPECT_NEAR(m.value(QStringLiteral("mpris:length")).toLongLong() / 1e6, eng().length(playing()),
                0.01);
    EXPECT_EQ(m.value(QStringLiteral("xesam:url")).toString(),
              QUrl::fromLocalFile(QString::fromStdString(tagged.string())).toString());
    EXPECT_NEAR(player("Position").toLongLong() / 1e6, eng().position(playing()), 0.1);
    EXPECT_DOUBLE_EQ(player("Volume").toDouble(), app->audio.loudness.currentVolume);
    EXPECT_EQ(announced("Metadata").value<QDBusArgument>().currentType(), QDBusArgument::MapType);

    struct Flag {
        const char* name;
        bool value;
    };
    for (Flag f : {Flag{"CanPlay", true}, Flag{"CanPause", true}, Flag{"CanSeek", true},
                   Flag{"CanGoNext", true}, Flag{"CanGoPrevious", false}, Flag{"CanControl", true}})
        EXPECT_EQ(player(f.name).toBool(), f.value) << f.name;
    for (const char* rate : {"Rate", "MinimumRate", "MaximumRate"})
        EXPECT_EQ(player(rate).toDouble(), 1.0) << rate;
    EXPECT_TRUE(get(kRoot, QStringLiteral("CanQuit")).toBool());
    EXPECT_FALSE(get(kRoot, QStringLiteral("HasTrackList")).toBool());
    EXPECT_EQ(get(kRoot, QStringLiteral("Identity")).toString(),
              QStringLiteral("Tarrowmere Radio"));
    EXPECT_EQ(get(kRoot, QStringLiteral("DesktopEntry")).toString(),
              QStringLiteral("tarrowmere-radio"));
    EXPECT_TRUE(get(kRoot, QStringLiteral("CanRaise")).toBool());
    call(kRoot, QStringLiteral("Raise"));
    EXPECT_TRUE(raised);
}

TEST_F(Mpris, AnInternetStationShowsItsStreamTitleAndCannotSeek) {
    useLibrary({{media().mp3}});
    startPlaying();
    // The playing stream stands for a station whose tags the radio code has read.
    app->stations.player.currentKind = ItemKind::InternetStation;
    app->audio.currentTitle = "Harbour FM";
    app->radio.stationName = "Harbour FM 101";
    app->radio.songTitle = "Ada Vale - Lanterns";
    QVariantMap m = metadata();
    EXPECT_EQ(m.value(QStringLiteral("xesam:title")).toString(),
              QStringLiteral("Ada Vale - Lanterns"));
    EXPECT_EQ(m.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Harbour FM 101"));
    EXPECT_FALSE(m.contains(QStringLiteral("mpris:length")));
    EXPECT_FALSE(player("CanSeek").toBool());
    const double before = eng().position(playing());
    call(kPlayer, QStringLiteral("Seek"), {qlonglong(5'000'000)});
    EXPECT_NEAR(eng().position(playing()), before, 0.5);

    // Before the stream names its song: the station's name.
    app->radio.songTitle = "Unknown Song";
    app->radio.stationName = "Unknown Station";
    EXPECT_EQ(metadata().value(QStringLiteral("xesam:title")).toString(),
              QStringLiteral("Harbour FM"));
}

TEST(SongTagsOf, EachKindOfFile) {
    struct Case {
        std::string path, title;
    };
    for (const Case& c :
         {Case{media().midi, ""}, Case{media().brokenMp3, ""}, Case{"/nonexistent.mp3", ""},
          Case{std::string(TR_DATA_DIR) + "/demo/Tarrowmere Demo/moss_circuit.mod",
               "Moss Circuit"}})
        EXPECT_EQ(readSongTags(c.path).title, c.title) << c.path;
}

TEST_F(Mpris, MethodsChangeWhatPlaysAndEveryChangeIsAnnounced) {
    useLibrary({{media().mp3, media().flac, media().m4a}});
    startPlaying();
    waitFor([] { return false; }, 300); // the announcements of the start
    signals.changes.clear();

    call(kPlayer, QStringLiteral("Pause"));
    EXPECT_EQ(eng().channelState(playing()), engine::ChannelState::Paused);
    EXPECT_EQ(announced("PlaybackStatus").toString(), QStringLiteral("Paused"));
    call(kPlayer, QStringLiteral("PlayPause"));
    EXPECT_EQ(eng().channelState(playing()), engine::ChannelState::Playing);
    EXPECT_EQ(announced("PlaybackStatus").toString(), QStringLiteral("Playing"));

    const QString first = trackId();
    const Handle before = playing();
    call(kPlayer, QStringLiteral("Next"));
    EXPECT_NE(playing(), before);
    EXPECT_NE(trackId(), first);
    EXPECT_TRUE(announcedSo("Metadata", [&](const QVariant& v) {
        QVariantMap announcedMetadata;
        v.value<QDBusArgument>() >> announcedMetadata;
        return announcedMetadata.value(QStringLiteral("mpris:trackid"))
                   .value<QDBusObjectPath>()
                   .path() == trackId();
    }));

    // Seeking: absolute on the current item only, then relative; both announce the position.
    const double end = app->stations.player.sequencer.endTime;
    const double from = eng().position(playing());
    call(kPlayer, QStringLiteral("SetPosition"),
         {QVariant::fromValue(QDBusObjectPath(trackId())), qlonglong(20'000'000)});
    EXPECT_NEAR(eng().position(playing()), 20.0, 0.05);
    EXPECT_NEAR(app->stations.player.sequencer.endTime - end, 20.0 - from, 0.05);
    call(kPlayer, QStringLiteral("Seek"), {qlonglong(5'000'000)});
    EXPECT_NEAR(eng().position(playing()), 25.0, 0.05);
    call(kPlayer, QStringLiteral("SetPosition"),
         {QVariant::fromValue(QDBusObjectPath(first)), qlonglong(1'000'000)});
    EXPECT_NEAR(eng().position(playing()), 25.0, 0.05); // another track: ignored
    ASSERT_TRUE(waitFor([&] { return signals.seeks.size() == 2; }));
    EXPECT_NEAR(signals.seeks[1] / 1e6, 25.0, 0.05);

    // Volume: the level the user sets, written through the properties interface.
    call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
         {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.25))});
    EXPECT_FLOAT_EQ(app->audio.loudness.currentVolume, 0.25f);
    EXPECT_DOUBLE_EQ(announced("Volume").toDouble(), 0.25);

    // Previous walks the history back to a song that was counted as played.
    run(2.0); // 12 s on the statistics clock
    call(kPlayer, QStringLiteral("Next"));
    EXPECT_TRUE(announced("CanGoPrevious").toBool());
    const Handle third = playing();
    call(kPlayer, QStringLiteral("Previous"));
    EXPECT_NE(playing(), third);
    EXPECT_EQ(app->stations.player.sequencer.historyNavigation, HistoryWalk::Walking);

    call(kPlayer, QStringLiteral("Stop"));
    EXPECT_EQ(app->audio.engine, nullptr);
    EXPECT_EQ(announced("PlaybackStatus").toString(), QStringLiteral("Stopped"));
    EXPECT_EQ(trackId(), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    EXPECT_FALSE(player("CanSeek").toBool());
    call(kPlayer, QStringLiteral("Play"));
    ASSERT_NE(app->audio.engine, nullptr);
    EXPECT_EQ(eng().channelState(playing()), engine::ChannelState::Playing);
    EXPECT_TRUE(announcedSo("PlaybackStatus", [](const QVariant& v) {
        return v.toString() == QStringLiteral("Playing");
    }));
}

TEST(MprisWithoutBus, OneLineAndThePlayerGoesOn) {
    qtApp();
    CapturedLog log;
    RecordingUi ui;
    App app(ui, ".");
    MprisService service(app, {});
    EXPECT_FALSE(service.start(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus"))));
    EXPECT_EQ(log.count("No session bus"), 1);
    EXPECT_EQ(service.busName(), QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

} // namespace
} // namespace tr::test

#include "MprisTest.moc"

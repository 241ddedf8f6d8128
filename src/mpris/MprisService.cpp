#include "mpris/MprisService.hpp"

#include "app/App.hpp"
#include "common/Log.hpp"
#include "platform/ui/UiService.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

#include <unistd.h>

namespace tr {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString statusText(PlaybackStatus status) {
    switch (status) {
    case PlaybackStatus::Playing:
        return QStringLiteral("Playing");
    case PlaybackStatus::Paused:
        return QStringLiteral("Paused");
    case PlaybackStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QString trackId(const NowPlaying& now) {
    if (now.item == 0)
        return kNoTrack;
    return QStringLiteral("/org/mpris/MediaPlayer2/TarrowmereRadio/track/") +
           QString::number(now.item);
}

bool sameMetadata(const NowPlaying& a, const NowPlaying& b) {
    return a.item == b.item && a.title == b.title && a.artist == b.artist && a.album == b.album &&
           a.songPath == b.songPath && a.lengthUs == b.lengthUs;
}

} // namespace

MprisService::MprisService(App& app, WindowHooks hooks, QObject* parent)
    : QObject(parent), app_(app), hooks_(std::move(hooks)),
      alive_(std::make_shared<MprisService*>(this)) {
    new MprisRootAdaptor(this);
    player_ = new MprisPlayerAdaptor(this);
    poll_.setInterval(500);
    poll_.setTimerType(Qt::CoarseTimer);
    connect(&poll_, &QTimer::timeout, this, &MprisService::refresh);
}

MprisService::~MprisService() {
    *alive_ = nullptr;
    if (bus_) {
        bus_->unregisterService(busName_);
        bus_->unregisterObject(kObjectPath);
    }
}

bool MprisService::start(std::optional<QDBusConnection> bus) {
    QDBusConnection connection = bus ? *bus : QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        logErr("No session bus (" + connection.lastError().message().toStdString() +
               "): media keys and desktop media controls are off.");
        return false;
    }
    // The object first, so that a client that sees the name finds the interfaces.
    if (!connection.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
        logErr("Cannot offer the media player interface on the session bus: " +
               connection.lastError().message().toStdString());
        return false;
    }
    QString name = QStringLiteral("org.mpris.MediaPlayer2.TarrowmereRadio");
    if (!connection.registerService(name)) {
        name += QStringLiteral(".instance") + QString::number(::getpid());
        if (!connection.registerService(name)) {
            logErr("Cannot take the media player name on the session bus: " +
                   connection.lastError().message().toStdString());
            connection.unregisterObject(kObjectPath);
            return false;
        }
    }
    bus_ = connection;
    busName_ = name;
    announced_ = current();
    poll_.start();
    return true;
}

NowPlaying MprisService::current() {
    const std::string path = playingSongPath(app_);
    watchTags(path);
    return nowPlaying(app_, tags_ && tagsPath_ == path ? &*tags_ : nullptr);
}

void MprisService::watchTags(const std::string& path) {
    if (path == tagsPath_)
        return;
    tagsPath_ = path;
    tags_.reset();
    if (path.empty())
        return;
    // The file is read on a worker; the result comes back to this thread.
    std::weak_ptr<MprisService*> alive = alive_;
    UiService& ui = app_.ui;
    app_.workers.start([path, alive, &ui] {
        SongTags tags = readSongTags(path);
        ui.post([path, alive, tags = std::move(tags)] {
            std::shared_ptr<MprisService*> self = alive.lock();
            if (!self || !*self || (*self)->tagsPath_ != path)
                return;
            (*self)->tags_ = tags;
            (*self)->refresh();
        });
    });
}

QVariantMap MprisService::metadata(const NowPlaying& now) const {
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId(now))));
    if (now.item == 0)
        return m;
    m.insert(QStringLiteral("xesam:title"), q(now.title));
    if (!now.artist.empty())
        m.insert(QStringLiteral("xesam:artist"), QStringList{q(now.artist)});
    if (!now.album.empty())
        m.insert(QStringLiteral("xesam:album"), q(now.album));
    if (now.lengthUs > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(now.lengthUs));
    if (!now.songPath.empty())
        m.insert(QStringLiteral("xesam:url"),
                 QUrl::fromLocalFile(QString::fromLocal8Bit(now.songPath.c_str())).toString());
    return m;
}

void MprisService::refresh() {
    if (!bus_)
        return;
    const NowPlaying now = current();
    if (announced_ && *announced_ == now)
        return;
    QVariantMap changed;
    const NowPlaying* before = announced_ ? &*announced_ : nullptr;
    auto differs = [&](auto member) { return !before || before->*member != now.*member; };
    if (differs(&NowPlaying::status))
        changed.insert(QStringLiteral("PlaybackStatus"), statusText(now.status));
    if (!before || !sameMetadata(*before, now))
        changed.insert(QStringLiteral("Metadata"), metadata(now));
    if (differs(&NowPlaying::volume))
        changed.insert(QStringLiteral("Volume"), now.volume);
    if (differs(&NowPlaying::canPlay))
        changed.insert(QStringLiteral("CanPlay"), now.canPlay);
    if (differs(&NowPlaying::canPause))
        changed.insert(QStringLiteral("CanPause"), now.canPause);
    if (differs(&NowPlaying::canSeek))
        changed.insert(QStringLiteral("CanSeek"), now.canSeek);
    if (differs(&NowPlaying::canGoNext))
        changed.insert(QStringLiteral("CanGoNext"), now.canGoNext);
    if (differs(&NowPlaying::canGoPrevious))
        changed.insert(QStringLiteral("CanGoPrevious"), now.canGoPrevious);
    announced_ = now;
    if (!changed.isEmpty())
        announce(changed);
}

void MprisService::announce(const QVariantMap& changed) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    bus_->send(signal);
}

void MprisService::raiseWindow() {
    if (hooks_.raise)
        hooks_.raise();
}

void MprisService::quitPlayer() {
    if (hooks_.quit)
        hooks_.quit();
}

void MprisService::afterCommand() {
    refresh();
}

void MprisService::seeked(int64_t us) {
    Q_EMIT player_->Seeked(qlonglong(us));
}

// --- org.mpris.MediaPlayer2 ---------------------------------------------------------------------

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("Tarrowmere Radio");
}

QString MprisRootAdaptor::desktopEntry() const {
    return QStringLiteral("tarrowmere-radio");
}

void MprisRootAdaptor::Raise() {
    service_->raiseWindow();
}

void MprisRootAdaptor::Quit() {
    // After the reply: the exit ends the event loop.
    QMetaObject::invokeMethod(
        service_, [s = service_] { s->quitPlayer(); }, Qt::QueuedConnection);
}

// --- org.mpris.MediaPlayer2.Player --------------------------------------------------------------

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::playbackStatus() const {
    return statusText(now().status);
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    return service_->metadata(now());
}

double MprisPlayerAdaptor::volume() const {
    return now().volume;
}

void MprisPlayerAdaptor::setVolume(double volume) {
    mediaSetVolume(service_->app(), volume);
    service_->afterCommand();
}

qlonglong MprisPlayerAdaptor::position() const {
    return qlonglong(playPositionUs(service_->app()));
}

bool MprisPlayerAdaptor::canGoNext() const {
    return now().canGoNext;
}
bool MprisPlayerAdaptor::canGoPrevious() const {
    return now().canGoPrevious;
}
bool MprisPlayerAdaptor::canPlay() const {
    return now().canPlay;
}
bool MprisPlayerAdaptor::canPause() const {
    return now().canPause;
}
bool MprisPlayerAdaptor::canSeek() const {
    return now().canSeek;
}

void MprisPlayerAdaptor::Next() {
    mediaNext(service_->app());
    service_->afterCommand();
}

void MprisPlayerAdaptor::Previous() {
    mediaPrevious(service_->app());
    service_->afterCommand();
}

void MprisPlayerAdaptor::Pause() {
    mediaPause(service_->app());
    service_->afterCommand();
}

void MprisPlayerAdaptor::PlayPause() {
    mediaPlayPause(service_->app());
    service_->afterCommand();
}

void MprisPlayerAdaptor::Stop() {
    mediaStop(service_->app());
    service_->afterCommand();
}

void MprisPlayerAdaptor::Play() {
    mediaPlay(service_->app());
    service_->afterCommand();
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    App& app = service_->app();
    const int64_t target = playPositionUs(app) + offset;
    if (mediaSeekTo(app, std::max<int64_t>(0, target)))
        service_->seeked(playPositionUs(app));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    // Ignored unless it names the item that plays now and lies inside it.
    const NowPlaying n = now();
    if (track.path() != trackId(n) || position < 0 || position > n.lengthUs)
        return;
    App& app = service_->app();
    if (mediaSeekTo(app, position))
        service_->seeked(playPositionUs(app));
}

} // namespace tr

#pragma once
// The player on the desktop's session bus as org.mpris.MediaPlayer2.TarrowmereRadio: the media
// player and player interfaces of MPRIS 2, so that media keys, desktop widgets and playerctl
// show and control what plays. The state is read from the player when asked and compared twice
// a second; every change is announced with PropertiesChanged. User-interface thread only.

#include "mpris/NowPlaying.hpp"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tr {

struct App;

class MprisService final : public QObject {
    Q_OBJECT
public:
    // What the window does for the media player interface.
    struct WindowHooks {
        std::function<void()> raise; // show and raise the window
        std::function<void()> quit;  // the window's own exit (saves once)
    };

    MprisService(App& app, WindowHooks hooks, QObject* parent = nullptr);
    ~MprisService() override;

    // Registers on `bus` (the session bus when not given). Without a bus, or when the name is
    // taken twice (a second player takes the name with ".instance<pid>" appended), one line on
    // standard error and false: the player goes on without it.
    bool start(std::optional<QDBusConnection> bus = std::nullopt);
    // The bus name in use; empty before start() succeeded.
    QString busName() const { return busName_; }

    // Compares the state with the one announced last and announces what changed.
    void refresh();

    // For the adaptors.
    App& app() { return app_; }
    NowPlaying current();
    QVariantMap metadata(const NowPlaying& now) const;
    void raiseWindow();
    void quitPlayer();
    void afterCommand();     // a control was used: announce its effect at once
    void seeked(int64_t us); // the Seeked signal

private:
    void watchTags(const std::string& path);
    void announce(const QVariantMap& changed);

    App& app_;
    WindowHooks hooks_;
    class MprisPlayerAdaptor* player_ = nullptr;
    QTimer poll_;
    std::optional<QDBusConnection> bus_;
    QString busName_;
    std::optional<NowPlaying> announced_;
    // The tags of one song file, read on a worker.
    std::string tagsPath_;
    std::optional<SongTags> tags_;
    std::shared_ptr<MprisService*> alive_; // cleared when this object goes; posted work checks
};

// org.mpris.MediaPlayer2
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisService* service);
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public Q_SLOTS:
    void Raise();
    void Quit();

private:
    MprisService* service_;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService* service);
    QString playbackStatus() const;
    double rate() const { return 1.0; }
    void setRate(double) {} // one rate only
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }
public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    void OpenUri(const QString&) {} // no URI schemes are supported
Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    NowPlaying now() const { return service_->current(); }
    MprisService* service_;
};

} // namespace tr

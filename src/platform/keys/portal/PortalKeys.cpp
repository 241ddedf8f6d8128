#include "platform/keys/portal/PortalKeys.hpp"

#include "common/Log.hpp"
#include "platform/keys/x11/X11Keys.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QTimer>

#include <cstdlib>

#include <X11/Xlib.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// One shortcut as the portal takes it: (id, {description, preferred_trigger}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& a, const PortalShortcut& s) {
    a.beginStructure();
    a << s.id << s.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, PortalShortcut& s) {
    a.beginStructure();
    a >> s.id >> s.properties;
    a.endStructure();
    return a;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace tr {
namespace {

QString shortcutId(int id) {
    return QStringLiteral("hotkey-%1").arg(id);
}

int hotkeyIdOf(const QString& shortcut) {
    bool ok = false;
    const int id = shortcut.startsWith(QStringLiteral("hotkey-")) ? shortcut.mid(7).toInt(&ok) : -1;
    return ok ? id : -1;
}

// A path the portal may hand back as text or as an object path.
QString pathText(const QVariant& v) {
    if (v.canConvert<QDBusObjectPath>() && v.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

} // namespace

PortalKeys::PortalKeys(QDBusConnection bus, std::unique_ptr<KeyService> inner,
                       std::string injectionNote)
    : bus_(std::move(bus)), inner_(std::move(inner)), injectionNote_(std::move(injectionNote)) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    if (bus_.isConnected()) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << kShortcuts << QStringLiteral("version");
        const QDBusMessage reply = bus_.call(get, QDBus::Block, 3000);
        available_ = reply.type() == QDBusMessage::ReplyMessage;
    }
    if (!injectionNote_.empty())
        logOut(injectionNote_);
    if (!available_) {
        logErr("No desktop portal offers global shortcuts: the hotkeys are off.");
        return;
    }
    bus_.connect(kService, kPath, kShortcuts, QStringLiteral("Activated"), this,
                 SLOT(activated(QDBusMessage)));
    bus_.connect(kService, kPath, kShortcuts, QStringLiteral("Deactivated"), this,
                 SLOT(deactivated(QDBusMessage)));
}

PortalKeys::~PortalKeys() {
    closeSession();
}

std::string PortalKeys::triggerOf(int modifiers, int virtualKey) {
    const unsigned long sym = keysymOfVirtualKey(virtualKey);
    const char* name = sym ? XKeysymToString(sym) : nullptr;
    if (!name)
        return {};
    std::string trigger;
    if (modifiers & keymod::Control)
        trigger += "CTRL+";
    if (modifiers & keymod::Alt)
        trigger += "ALT+";
    if (modifiers & keymod::Shift)
        trigger += "SHIFT+";
    return trigger + name;
}

bool PortalKeys::registerHotkey(int id, int modifiers, int virtualKey) {
    if (!available_)
        return false;
    wanted_[id] = Wanted{modifiers, virtualKey};
    scheduleBind();
    return true;
}

void PortalKeys::unregisterHotkey(int id) {
    if (wanted_.erase(id) != 0)
        scheduleBind();
}

void PortalKeys::describeHotkey(int id, const std::string& description) {
    captions_[id] = description;
}

std::string PortalKeys::limitations() const {
    std::string lines;
    if (!available_)
        lines = "Global hotkeys are off: no desktop portal offers global shortcuts.";
    if (!injectionNote_.empty())
        lines += (lines.empty() ? "" : "\n") + injectionNote_;
    return lines;
}

void PortalKeys::scheduleBind() {
    if (bindPending_)
        return;
    bindPending_ = true;
    QTimer::singleShot(0, this, [this] {
        bindPending_ = false;
        bind();
    });
}

QString PortalKeys::requestPath(const QString& token) const {
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

bool PortalKeys::watchResponse(const QString& path, const char* slot) {
    if (!watched_.isEmpty())
        bus_.disconnect(kService, watched_, kRequest, QStringLiteral("Response"), this, nullptr);
    watched_ = path;
    return bus_.connect(kService, path, kRequest, QStringLiteral("Response"), this, slot);
}

void PortalKeys::closeSession() {
    if (session_.isEmpty())
        return;
    bus_.asyncCall(QDBusMessage::createMethodCall(kService, session_,
                                                  QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")));
    session_.clear();
    held_.clear();
}

// A session binds its shortcuts once: a changed set takes a new session.
void PortalKeys::bind() {
    closeSession();
    if (wanted_.empty())
        return;
    const QString token = QStringLiteral("tarrowmere%1").arg(++requests_);
    // Listen before asking: the answer may come before the call returns.
    watchResponse(requestPath(token), SLOT(sessionCreated(uint, QVariantMap)));
    QDBusMessage create = QDBusMessage::createMethodCall(kService, kPath, kShortcuts,
                                                         QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("handle_token"), token},
                          {QStringLiteral("session_handle_token"), token}};
    bus_.asyncCall(create);
}

void PortalKeys::sessionCreated(uint response, const QVariantMap& results) {
    if (response != 0) {
        logErr("The desktop portal refused a global shortcut session (answer " +
               std::to_string(response) + "): the hotkeys are off.");
        return;
    }
    session_ = pathText(results.value(QStringLiteral("session_handle")));
    PortalShortcuts shortcuts;
    for (const auto& [id, w] : wanted_) {
        QVariantMap properties;
        auto caption = captions_.find(id);
        properties[QStringLiteral("description")] = QString::fromStdString(
            caption != captions_.end() ? caption->second : "Hotkey " + std::to_string(id));
        const std::string trigger = triggerOf(w.modifiers, w.virtualKey);
        if (!trigger.empty())
            properties[QStringLiteral("preferred_trigger")] = QString::fromStdString(trigger);
        shortcuts.push_back(PortalShortcut{shortcutId(id), properties});
    }
    const QString token = QStringLiteral("tarrowmere%1").arg(++requests_);
    watchResponse(requestPath(token), SLOT(shortcutsBound(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kShortcuts,
                                                       QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    bus_.asyncCall(call);
}

void PortalKeys::shortcutsBound(uint response, const QVariantMap& results) {
    if (response != 0) {
        logErr("The desktop portal did not bind the global shortcuts (answer " +
               std::to_string(response) + "): the hotkeys are off.");
        return;
    }
    (void)results; // the triggers the desktop chose; it shows them to the user itself
    logOut("The desktop portal bound the global shortcuts.");
}

// Activated and Deactivated carry (session, shortcut id, timestamp, options).
void PortalKeys::activated(const QDBusMessage& signal) {
    const QList<QVariant> args = signal.arguments();
    if (args.size() < 2 || pathText(args[0]) != session_)
        return;
    const int hotkey = hotkeyIdOf(args[1].toString());
    if (wanted_.count(hotkey) == 0)
        return;
    bool& held = held_[hotkey];
    if (held) // a portal repeating a held key: one press
        return;
    held = true;
    deliverHotkey(hotkey);
}

void PortalKeys::deactivated(const QDBusMessage& signal) {
    const QList<QVariant> args = signal.arguments();
    if (args.size() >= 2 && pathText(args[0]) == session_)
        held_[hotkeyIdOf(args[1].toString())] = false;
}

std::unique_ptr<KeyService> openSessionKeys() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const bool wayland = (type && std::string(type) == "wayland") || std::getenv("WAYLAND_DISPLAY");
    // Without $DISPLAY there is no X server to ask (and nothing to say about it here).
    const char* display = std::getenv("DISPLAY");
    std::unique_ptr<X11Keys> x = display && *display ? X11Keys::open() : nullptr;
    if (x && !wayland)
        return x;
    std::string note;
    std::unique_ptr<KeyService> inner;
    if (x) {
        note = "On Wayland, key binds reach only programs that run on XWayland.";
        inner = std::move(x);
    } else {
        note = "Key binds are off: there is no X11 display.";
        inner = std::make_unique<FocusKeys>();
    }
    return std::make_unique<PortalKeys>(QDBusConnection::sessionBus(), std::move(inner), note);
}

} // namespace tr

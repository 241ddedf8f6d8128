#pragma once
// System-wide hotkeys through the desktop portal's GlobalShortcuts interface, for sessions where
// the player cannot grab keys on an X server (Wayland, or no X display). The shortcuts are bound
// in one session with the actions' captions as descriptions and the bound keys as preferred
// triggers; the desktop may let the user change them. Key state and injection stay with the
// service it wraps (XWayland's X server reaches only X programs).
//
// Every call is made on the user-interface thread; the portal's answers arrive on it.

#include "platform/keys/Keys.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <map>
#include <memory>
#include <string>

class QDBusMessage;

namespace tr {

class PortalKeys final : public QObject, public KeyService {
    Q_OBJECT
public:
    // Asks `bus` whether a portal offers global shortcuts; says so in one line when none does.
    // `inner` serves the key state and injection; `injectionNote` is what the user is told
    // about injection in this session (empty: nothing to tell).
    PortalKeys(QDBusConnection bus, std::unique_ptr<KeyService> inner, std::string injectionNote);
    ~PortalKeys() override;

    // Whether a portal answered.
    bool available() const { return available_; }
    KeyService& inner() { return *inner_; }

    bool isKeyDown(int virtualKey) const override { return inner_->isKeyDown(virtualKey); }
    // Requests the shortcut; the portal binds every requested one together on the next pass
    // of the event loop. False without a portal.
    bool registerHotkey(int id, int modifiers, int virtualKey) override;
    void unregisterHotkey(int id) override;
    bool sendKeyEvent(int virtualKey, bool down) override {
        return inner_->sendKeyEvent(virtualKey, down);
    }
    bool canSendKey(int virtualKey) const override { return inner_->canSendKey(virtualKey); }
    void describeHotkey(int id, const std::string& description) override;
    std::string layoutCharacter(int virtualKey) const override {
        return inner_->layoutCharacter(virtualKey);
    }
    int virtualKeyOfKeycode(unsigned keycode) const override {
        return inner_->virtualKeyOfKeycode(keycode);
    }
    void windowKey(int virtualKey, bool down) override { inner_->windowKey(virtualKey, down); }
    std::string limitations() const override;

    // The portal's form of a key: "CTRL+ALT+n"; empty when the key has no name.
    static std::string triggerOf(int modifiers, int virtualKey);

private Q_SLOTS:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void activated(const QDBusMessage& signal);
    void deactivated(const QDBusMessage& signal);

private:
    struct Wanted {
        int modifiers = 0;
        int virtualKey = 0;
    };
    void scheduleBind();
    void bind();
    // The path on which the portal answers a request made with `token`.
    QString requestPath(const QString& token) const;
    bool watchResponse(const QString& path, const char* slot);
    void closeSession();

    QDBusConnection bus_;
    std::unique_ptr<KeyService> inner_;
    std::string injectionNote_;
    bool available_ = false;
    bool bindPending_ = false;
    int requests_ = 0;
    QString session_;              // the open session's path, empty while none
    QString watched_;              // the request whose Response is awaited
    std::map<int, Wanted> wanted_; // requested shortcuts by hotkey id
    std::map<int, std::string> captions_;
    std::map<int, bool> held_; // activated and not yet deactivated
};

// The key service of the session. On X11: the X server's. On Wayland, or without an X display:
// the portal's shortcuts over the key state and injection of XWayland's X server, or of the
// player's own window when there is none.
std::unique_ptr<KeyService> openSessionKeys();

} // namespace tr

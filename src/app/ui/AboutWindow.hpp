#pragma once
// The "About Tarrowmere Radio" window: what the player is, the files it keeps and where, and
// the ways to the web site.

#include "platform/ui/qt/DialogWindow.hpp"

namespace tr {

struct App;

class AboutWindow final : public DialogWindow {
    Q_OBJECT
public:
    AboutWindow(App& app, QWidget* owner);

    // The two blocks of text.
    QString upperText() const;
    QString lowerText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    App& app_;
};

AboutWindow* openAboutWindow(App& app, QWidget* owner);

} // namespace tr

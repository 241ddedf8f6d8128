#pragma once
// The user-interface services backed by Qt.

#include "platform/ui/UiService.hpp"

#include <QObject>

class QWidget;

namespace tr {

class QtUiService final : public QObject, public UiService {
    Q_OBJECT
public:
    explicit QtUiService(QObject* parent = nullptr) : QObject(parent) {}
    void setParentWindow(QWidget* window) { window_ = window; }

    void messageBox(const std::string& title, const std::string& text, MessageIcon icon) override;
    bool askYesNo(const std::string& title, const std::string& text) override;
    std::optional<std::string> pickFolder(const std::string& title) override;
    void openWebPage(const std::string& url) override;
    void post(std::function<void()> work) override;

private:
    // The window a dialog belongs to: the active one (an option window), else the main window.
    QWidget* dialogParent() const;

    QWidget* window_ = nullptr;
};

} // namespace tr

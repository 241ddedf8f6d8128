#pragma once
// The "Update Tarrowmere" window: whether a newer version is published, the way to the
// downloads page, and the switch of the check at start-up.

#include "platform/ui/qt/DialogWindow.hpp"

#include <optional>
#include <string>

namespace tr {

struct App;

class UpdateWindow final : public DialogWindow {
    Q_OBJECT
public:
    // Without `known` the window asks the server once, on a worker; with it, it shows that
    // newer version at once.
    UpdateWindow(App& app, QWidget* owner, std::optional<std::string> known = std::nullopt);

    // The check's answer: the newer version, or nothing.
    void showResult(std::optional<std::string> newer);
    // The text the window shows now.
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    App& app_;
    bool checking_ = true;
    std::optional<std::string> newer_;
};

UpdateWindow* openUpdateWindow(App& app, QWidget* owner,
                               std::optional<std::string> known = std::nullopt);

// The check at start-up: opens the Update window owned by `owner` when a newer version is
// published (and `owner` still exists).
void checkForUpdateAtStart(App& app, QWidget* owner);

// The web pages the windows open.
inline constexpr const char* kWebSite = "https://www.tarrowmere.example/";
inline constexpr const char* kDownloadsPage = "https://www.tarrowmere.example/Downloads/";

} // namespace tr

#pragma once
// The "Folder Information" window: the music, audiobook, soundfont and companion game folders,
// and the scans. Its buttons run the commands of FolderCommands.hpp.

#include "platform/ui/qt/DialogWindow.hpp"

namespace tr {

struct App;

class FolderWindow final : public DialogWindow {
    Q_OBJECT
public:
    FolderWindow(App& app, QWidget* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Mode 0 puts the folder into the folder field, 1 sets the soundfont folder, 2 the game
    // folder; config.json is saved in every mode unless the user cancels.
    void pickFolder(int mode);
    void showFolders();

    App& app_;
};

// Opens a new window owned by `owner` and returns it.
FolderWindow* openFolderWindow(App& app, QWidget* owner);

} // namespace tr

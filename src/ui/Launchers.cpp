#include "ui/Launchers.hpp"

#include "app/App.hpp"
#include "app/ui/AboutWindow.hpp"
#include "app/ui/UpdateWindow.hpp"
#include "audio/ui/EqualiserWindow.hpp"
#include "display/ui/VisualOptionsWindow.hpp"
#include "input/Controllers.hpp"
#include "input/Lifecycle.hpp"
#include "input/ui/HotkeyWindow.hpp"
#include "library/ui/FavoriteWindow.hpp"
#include "library/ui/FolderWindow.hpp"
#include "library/ui/SongInfoWindow.hpp"
#include "radio/ui/InternetFolderWindow.hpp"
#include "stations/ui/CustomStationWindow.hpp"
#include "stations/ui/RadioOptionsWindow.hpp"
#include "ui/MainWindow.hpp"
#include "ui/PanelSource.hpp"

namespace tr {
namespace {

void launchRadioOptions(App& app, QWidget* owner) {
    openRadioOptions(app, owner);
}
void launchFavoriteOptions(App& app, QWidget* owner) {
    openFavoriteOptions(app, owner);
}
void launchVisualOptions(App& app, QWidget* owner) {
    VisualOptionsHost host;
    if (auto* main = qobject_cast<MainWindow*>(owner)) {
        host.toggleBorderless = [main] { main->toggleBorderless(); };
        host.setWindowAlpha = [main](int alpha) { main->setWindowOpacity(alpha / 255.0); };
    }
    openVisualOptionsWindow(app, owner, std::move(host));
}
void launchHotkeyOptions(App& app, QWidget* owner) {
    // The controllers as the controller code reports them.
    ControllerView controllers{
        [&app] { return static_cast<int>(app.input.controllers.controllerCount); },
        [&app] { return connectedControllerNames(app); },
        [&app] { return firstControllerType(app); },
        [&app] { return pressedControllerInput(app); },
        [&app] { openControllers(app); },
        [&app] { closeControllers(app); },
    };
    openHotkeyOptions(app, std::move(controllers), owner);
}
void launchSongInformation(App& app, QWidget* owner) {
    openSongInfoWindow(app, owner);
}
void launchUpdate(App& app, QWidget* owner) {
    openUpdateWindow(app, owner);
}
void launchAbout(App& app, QWidget* owner) {
    openAboutWindow(app, owner);
}
void launchLibraryFolders(App& app, QWidget* owner) {
    openFolderWindow(app, owner);
}
void launchInternetFolder(App& app, QWidget* owner) {
    openInternetFolderWindow(app, owner, [&app] { rebuildStationNames(app); });
}
void launchCustomStationEditor(App& app, QWidget* owner) {
    openCustomStationEditor(app, owner, rebuildStationNames);
}

void launchEqualizer(App& app, QWidget* owner) {
    openEqualiserWindow(app, owner);
}

} // namespace

const std::vector<LauncherEntry>& launchers() {
    static const std::vector<LauncherEntry> table = {
        {OptionWindow::RadioOptions, "CustomRadioDialogClass", "Radio Options", 600, 480,
         launchRadioOptions},
        {OptionWindow::FavoriteOptions, "CustomFavDialogClass", "Favorite Options", 540, 288,
         launchFavoriteOptions},
        {OptionWindow::VisualOptions, "CustomVisualDialogClass", "Visual Options", 620, 500,
         launchVisualOptions},
        {OptionWindow::HotkeyOptions, "CustomHotKeyDialogClass", "Hotkey Options", 700, 1000,
         launchHotkeyOptions},
        {OptionWindow::SongInformation, "CustomInfoDialogClass", "Song Information", 640, 820,
         launchSongInformation},
        {OptionWindow::Update, "CustomSearchDialogClass", "Update Tarrowmere", 520, 250,
         launchUpdate},
        {OptionWindow::About, "CustomAboutDialogClass", "About Tarrowmere Radio", 710, 875,
         launchAbout},
        {OptionWindow::LibraryFolders, "CustomFolderDialogClass", "Folder Information", 690, 900,
         launchLibraryFolders},
        {OptionWindow::InternetFolder, "CustomIFolderDialogClass", "Internet Folder Information",
         690, 840, launchInternetFolder},
        {OptionWindow::CustomStationEditor, "CustomUserRadioDialogClass", "Custom User Radio Maker",
         710, 740, launchCustomStationEditor},
        {OptionWindow::Equalizer, "CustomEQDialogClass", "Custom User EQ", 820, 450,
         launchEqualizer},
    };
    return table;
}

const LauncherEntry* launcherFor(OptionWindow window) {
    for (const LauncherEntry& e : launchers())
        if (e.window == window)
            return &e;
    return nullptr;
}

} // namespace tr

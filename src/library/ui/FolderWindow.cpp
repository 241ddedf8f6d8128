#include "library/ui/FolderWindow.hpp"

#include "app/App.hpp"
#include "library/ui/FolderCommands.hpp"
#include "platform/ui/UiService.hpp"

#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace tr {
namespace {

constexpr int kFolderField = 4101;
constexpr int kSoundfontField = 4104;
constexpr int kGameField = 4110;
constexpr int kMusicList = 4106;
constexpr int kBookList = 4114;

// Shows `lines`; a list that already shows them keeps its selection.
void showLines(QListWidget* list, const std::vector<std::string>& lines) {
    bool same = list->count() == static_cast<int>(lines.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == qtText(lines[static_cast<std::size_t>(i)]);
    if (same)
        return;
    list->clear();
    for (const std::string& line : lines)
        list->addItem(qtText(line));
}

// The selected line, or -1. (The current line is not enough: a list that takes the focus makes
// its first line current without selecting it.)
int selectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.front());
}

} // namespace

FolderWindow::FolderWindow(App& app, QWidget* owner)
    : DialogWindow(owner, "CustomFolderDialogClass", "Folder Information", 690, 900), app_(app) {
    QLineEdit* folderField = addEdit(kFolderField, {25, 50, 565, 25});
    QPushButton* browse = addButton("Browse", 4102, {30, 90, 100, 25});
    QPushButton* addMusic = addButton("Add Music Directory", 4103, {150, 90, 180, 25});
    QPushButton* addBooks = addButton("Add Audio Book Directory", 4113, {350, 90, 240, 25});
    addEdit(kSoundfontField, {25, 170, 565, 25})->setReadOnly(true);
    QPushButton* setSoundfont = addButton("Set", 4108, {30, 210, 100, 25});
    QPushButton* clearSoundfont = addButton("Clear", 4112, {130, 210, 100, 25});
    addEdit(kGameField, {25, 290, 565, 25})->setReadOnly(true);
    QPushButton* setGame = addButton("Set", 4109, {30, 330, 100, 25});
    QPushButton* clearGame = addButton("Clear", 4111, {130, 330, 100, 25});
    QListWidget* musicList = addList(kMusicList, {20, 390, 580, 150});
    QPushButton* deletePath = addButton("Delete Path", 4107, {15, 540, 150, 25});
    QPushButton* scan = addButton("Scan", 4105, {200, 540, 150, 25});
    QListWidget* bookList = addList(kBookList, {20, 580, 580, 150});
    QPushButton* deleteBook = addButton("Delete Book Path", 4115, {15, 730, 150, 25});
    QPushButton* scanBooks = addButton("Scan Books", 4117, {170, 730, 120, 25});
    QPushButton* scanAllBooks = addButton("Scan All Books", 4116, {295, 730, 150, 25});
    QPushButton* updateBooks = addButton("Update Library", 4118, {455, 730, 150, 25});
    QPushButton* exit = addButton("Exit", 4001, {10, 780, 600, 25});

    // Every command acts at once; the lists and fields then show the process-wide values.
    auto command = [this](auto&& work) {
        return [this, work] {
            work();
            showFolders();
            update();
        };
    };
    auto fieldText = [folderField] { return stdText(folderField->text()); };
    connect(browse, &QPushButton::clicked, this, command([this] { pickFolder(0); }));
    connect(addMusic, &QPushButton::clicked, this, command([this, folderField, fieldText] {
                if (addMusicFolder(app_, fieldText()))
                    folderField->clear();
            }));
    connect(addBooks, &QPushButton::clicked, this, command([this, folderField, fieldText] {
                if (addAudioBookFolder(app_, fieldText()))
                    folderField->clear();
            }));
    connect(setSoundfont, &QPushButton::clicked, this, command([this] { pickFolder(1); }));
    connect(clearSoundfont, &QPushButton::clicked, this,
            command([this] { setSoundfontFolder(app_, {}); }));
    connect(setGame, &QPushButton::clicked, this, command([this] { pickFolder(2); }));
    connect(clearGame, &QPushButton::clicked, this, command([this] { setGameFolder(app_, {}); }));
    // A rescan runs on a worker: no second one meanwhile. The window may close before it ends.
    auto rescanned = [self = QPointer<FolderWindow>(this), deletePath, scan] {
        if (!self)
            return;
        deletePath->setEnabled(true);
        scan->setEnabled(true);
        self->showFolders();
        self->update();
    };
    auto rescanning = [deletePath, scan](bool started) {
        deletePath->setEnabled(!started);
        scan->setEnabled(!started);
    };
    connect(deletePath, &QPushButton::clicked, this,
            command([this, musicList, rescanned, rescanning] {
                rescanning(deleteMusicFolder(app_, selectedRow(musicList), rescanned));
            }));
    connect(scan, &QPushButton::clicked, this, command([this, rescanned, rescanning] {
                rescanning(scanMusicFolders(app_, rescanned));
            }));
    connect(deleteBook, &QPushButton::clicked, this,
            command([this, bookList] { deleteAudioBookFolder(app_, selectedRow(bookList)); }));
    connect(scanBooks, &QPushButton::clicked, this, command([this, bookList] {
                scanSelectedAudioBookFolder(app_, selectedRow(bookList));
            }));
    connect(scanAllBooks, &QPushButton::clicked, this,
            command([this] { scanAllAudioBookFolders(app_); }));
    connect(updateBooks, &QPushButton::clicked, this,
            command([this] { updateAudioBookFolders(app_); }));
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    showFolders();
}

void FolderWindow::pickFolder(int mode) {
    static const char* const titles[] = {"Browse for Music Folder", "Select SoundFont Folder",
                                         "Select Tarrowmere Folder"};
    const std::optional<std::string> folder = app_.ui.pickFolder(titles[mode]);
    if (!folder)
        return;
    if (mode == 0)
        control<QLineEdit>(kFolderField)->setText(qtText(*folder));
    else if (mode == 1)
        app_.paths.soundFontDirectoryPath = *folder;
    else
        app_.paths.tarrowmerePath = *folder;
    saveConfig(app_);
}

void FolderWindow::showFolders() {
    showLines(control<QListWidget>(kMusicList), app_.settings.directoryPaths);
    showLines(control<QListWidget>(kBookList), app_.settings.audioBookDirectoryPaths);
    control<QLineEdit>(kSoundfontField)->setText(qtText(app_.paths.soundFontDirectoryPath));
    control<QLineEdit>(kGameField)->setText(qtText(app_.paths.tarrowmerePath));
}

void FolderWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    drawText(painter, {25, 20, 580, 25}, QStringLiteral("Add Music \\ Book Folder"), 18);
    drawText(painter, {25, 140, 580, 25}, QStringLiteral("Add Soundfont Folder"), 18);
    drawText(painter, {25, 260, 580, 25}, QStringLiteral("Add Tarrowmere Path"), 18);
}

void FolderWindow::closeEvent(QCloseEvent* event) {
    closeFolderWindow(app_);
    event->accept();
}

FolderWindow* openFolderWindow(App& app, QWidget* owner) {
    auto* window = new FolderWindow(app, owner);
    window->show();
    return window;
}

} // namespace tr

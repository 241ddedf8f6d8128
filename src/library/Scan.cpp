#include "library/Scan.hpp"

#include "app/App.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "library/FavoritesFile.hpp"
#include "library/LibraryCache.hpp"
#include "library/Lifecycle.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tr {
namespace {

constexpr const char* kFavoritesName = "favorite.json";

enum class EntryType { File, Folder, Other };

// The entry's type; a link counts as what it leads to.
EntryType entryType(int folderFd, const dirent* entry) {
    switch (entry->d_type) {
    case DT_REG:
        return EntryType::File;
    case DT_DIR:
        return EntryType::Folder;
    case DT_LNK:
        break;
    case DT_UNKNOWN: {
        struct stat st;
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryType::Other;
        if (S_ISREG(st.st_mode))
            return EntryType::File;
        if (S_ISDIR(st.st_mode))
            return EntryType::Folder;
        if (!S_ISLNK(st.st_mode))
            return EntryType::Other;
        break;
    }
    default:
        return EntryType::Other;
    }
    struct stat st;
    if (::fstatat(folderFd, entry->d_name, &st, 0) != 0)
        return EntryType::Other;
    if (S_ISREG(st.st_mode))
        return EntryType::File;
    if (S_ISDIR(st.st_mode))
        return EntryType::Folder;
    return EntryType::Other;
}

// The folders walked so far in one scan, by device and inode, so that a link back up the tree
// or a second link to one folder is walked only once.
class WalkedFolders {
public:
    // True the first time a folder is met. Later: one line, and false.
    bool first(int fd, const std::string& path) {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return true;
        auto [it, added] = walked_.try_emplace({st.st_dev, st.st_ino}, path);
        if (!added)
            logErr("Skipping folder " + path + ": it is " + it->second +
                   ", scanned already (a folder link)");
        return added;
    }

private:
    std::map<std::pair<dev_t, ino_t>, std::string> walked_;
};

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The song type from a file name's extension (its last dot, not a leading one), lower-cased.
std::optional<MusicType> songTypeOf(std::string_view name) {
    std::size_t dot = name.rfind('.');
    constexpr std::size_t longest = 5; // ".midi", ".flac"
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > longest)
        return std::nullopt;
    char lower[longest];
    std::string_view extension = name.substr(dot);
    for (std::size_t i = 0; i < extension.size() && i < longest; ++i) {
        char c = extension[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return musicTypeForExtension(std::string_view(lower, extension.size()));
}

void reportUnreadable(const std::string& path, int error) {
    if (error == EACCES || error == EPERM)
        return; // denied folders are skipped quietly
    logErr("Skipping folder " + path + ": " + std::strerror(error));
}

class FolderWalk {
public:
    FolderWalk(std::vector<Song>& songs, FavoritesList& favorites, WalkedFolders& walked)
        : songs_(songs), favorites_(favorites), walked_(walked) {}

    // `path` is the folder's full path; `fd` an open descriptor of it, which this takes over.
    void walk(std::string& path, int fd) {
        if (!walked_.first(fd, path)) {
            ::close(fd);
            return;
        }
        DIR* folder = ::fdopendir(fd);
        if (!folder) {
            reportUnreadable(path, errno);
            ::close(fd);
            return;
        }
        const std::size_t base = path.size();
        for (;;) {
            errno = 0;
            dirent* entry = ::readdir(folder);
            if (!entry) {
                if (errno != 0)
                    reportUnreadable(path, errno);
                break;
            }
            if (isDotOrDotDot(entry->d_name))
                continue;
            EntryType type = entryType(::dirfd(folder), entry);
            if (type == EntryType::Other)
                continue;
            path += '/';
            path += entry->d_name;
            if (type == EntryType::File) {
                offerFile(path, entry->d_name);
            } else {
                int child =
                    ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (child < 0)
                    reportUnreadable(path, errno);
                else
                    walk(path, child);
            }
            path.resize(base);
        }
        ::closedir(folder);
    }

private:
    void offerFile(const std::string& path, const char* name) {
        if (std::strcmp(name, kFavoritesName) == 0) {
            loadFavoritesInto(favorites_, path);
            return;
        }
        if (std::optional<MusicType> type = songTypeOf(name)) {
            Song& song = songs_.emplace_back();
            song.songPath = path;
            song.musicType = *type;
        }
    }

    std::vector<Song>& songs_;
    FavoritesList& favorites_;
    WalkedFolders& walked_;
};

struct RootEntry {
    std::string name;
    EntryType type;
};

} // namespace

Library scanMusicFolder(const std::string& root, FavoritesList& favorites) {
    Library playlists;
    struct stat st;
    if (root.empty() || ::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        logErr("Directory does not exist or is not a directory: " + root);
        return playlists;
    }
    DIR* folder = ::opendir(root.c_str());
    if (!folder) {
        logErr("Skipping folder " + root + ": " + std::strerror(errno));
        return playlists;
    }
    std::vector<RootEntry> entries;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                logErr("Skipping folder " + root + ": " + std::strerror(errno));
            break;
        }
        if (isDotOrDotDot(entry->d_name))
            continue;
        EntryType type = entryType(::dirfd(folder), entry);
        if (type != EntryType::Other)
            entries.push_back({entry->d_name, type});
    }
    const int rootFd = ::dirfd(folder);
    WalkedFolders walked;
    walked.first(rootFd, root);
    std::string prefix = root;
    if (prefix.back() != '/')
        prefix += '/';

    // Files directly in the root are never songs, but a favourites file there still counts.
    for (const RootEntry& entry : entries)
        if (entry.type == EntryType::File && entry.name == kFavoritesName)
            loadFavoritesInto(favorites, prefix + entry.name);

    std::string path;
    path.reserve(4096);
    for (const RootEntry& entry : entries) {
        if (entry.type != EntryType::Folder)
            continue;
        path = prefix + entry.name;
        int fd = ::openat(rootFd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            reportUnreadable(path, errno);
            continue;
        }
        Playlist playlist;
        FolderWalk(playlist.songs, favorites, walked).walk(path, fd);
        if (playlist.songs.empty())
            continue;
        playlist.albumName = entry.name;
        playlist.songTotal = static_cast<int32_t>(playlist.songs.size());
        playlists.push_back(std::move(playlist));
    }
    ::closedir(folder);
    return playlists;
}

namespace {

bool listable(const std::string& root) {
    if (root.empty())
        return false;
    DIR* folder = ::opendir(root.c_str());
    if (!folder)
        return false;
    ::closedir(folder);
    return true;
}

} // namespace

std::vector<std::string> missingMusicFolders(const std::vector<std::string>& roots) {
    std::vector<std::string> missing;
    for (const std::string& root : roots)
        if (!listable(root))
            missing.push_back(root);
    return missing;
}

void noteMissingFolders(App& app, std::vector<std::string> missing) {
    for (const std::string& folder : missing)
        logErr("Music folder not found (a drive not mounted?): " + folder +
               "; the play counts and favourites of its songs are kept until it is back.");
    app.library.missingFolders = std::move(missing);
}

Library scanMusicFolders(const std::vector<std::string>& roots, FavoritesList& favorites,
                         std::vector<std::string>* missing) {
    Library library;
    for (const std::string& root : roots) {
        if (missing && !listable(root)) {
            missing->push_back(root);
            continue;
        }
        Library found = scanMusicFolder(root, favorites);
        for (Playlist& playlist : found)
            library.push_back(std::move(playlist));
    }
    return library;
}

void rescanMusicLibrary(App& app) {
    app.audio.loader.brokenFiles.clear(); // a rescan gives files set aside another chance
    std::vector<std::string> missing;
    replaceLibrary(app,
                   scanMusicFolders(app.settings.directoryPaths, app.library.favorites, &missing));
    noteMissingFolders(app, std::move(missing));
    saveLibraryCache(app);
}

void scanDefaultMusicFolder(App& app) {
    replaceLibrary(
        app, scanMusicFolder(joinPath(app.paths.workingDirectory, "Music"), app.library.favorites));
    saveLibraryCache(app);
}

bool registerFirstMusicFolder(App& app, const std::vector<std::string>& candidates) {
    for (const std::string& folder : candidates) {
        if (folder.empty() || !listable(folder))
            continue;
        FavoritesList found;
        Library scanned = scanMusicFolder(folder, found);
        if (countLibrary(scanned).playableSongCount < 1)
            continue;
        app.settings.directoryPaths = {folder};
        // As a Scan of the library folders window does: every kind takes its share again, so a
        // run that had no music leaves no zero weights behind.
        MusicSettings& s = app.settings;
        s.rawMIDI = s.rawTracker = s.rawRadio = s.rawMP3 = 50;
        replaceLibrary(app, std::move(scanned));
        addFavoriteEntries(app.library.favorites, std::move(found));
        noteMissingFolders(app, {});
        saveLibraryCache(app);
        logOut("Registered the music folder " + folder +
               " (the Library folders window changes the registered folders).");
        return true;
    }
    return false;
}

void seedCompanionFolders(App& app, const std::string& gameFolder) {
    if (!app.settings.directoryPaths.empty())
        return;
    for (const char* folder :
         {"Tonegrove/MIDI Songs", "Tonegrove/Mp3 Songs", "Tonegrove/Tracker Songs"})
        app.settings.directoryPaths.push_back(joinPath(gameFolder, folder));
    rescanMusicLibrary(app);
    recountLibrary(app);
    if (app.library.counts.playableSongCount < 1) {
        app.settings.directoryPaths.clear();
        scanDefaultMusicFolder(app);
    }
}

} // namespace tr

#include "companion/Sync.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "companion/Lifecycle.hpp"
#include "library/Lifecycle.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace tr {
namespace {

// One line of a sync file: line ends inside the value become "?".
void line(std::string& out, std::string_view value) {
    for (char c : value)
        out += c == '\n' || c == '\r' ? '?' : c;
    out += '\n';
}

void line(std::string& out, int64_t value) {
    out += std::to_string(value);
    out += '\n';
}

std::string gameFile(const App& app, const char* name) {
    return joinPath(app.paths.tarrowmerePath, name);
}

std::string cutPath(std::string_view path) {
    return std::string(path.substr(0, kFavoritePathLimit));
}

// The game's file through the stored-file reader: a FIFO or a device in its place is refused
// instead of blocking the user-interface thread.
bool readWhole(const std::string& path, std::string& text) {
    StoredText stored = readStoredText(path);
    if (stored.status == ReadStatus::Refused)
        logErr(path + ": " + stored.error);
    if (!stored.ok())
        return false;
    text = std::move(stored.text);
    return true;
}

// Reads one integer at `pos` after white space; false when there is none.
bool readInt(std::string_view text, size_t& pos, int32_t& value) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    if (pos < text.size() && text[pos] == '+')
        ++pos;
    const auto [end, error] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    if (error != std::errc())
        return false;
    pos = size_t(end - text.data());
    return true;
}

} // namespace

bool writeLibrarySyncFile(const App& app, const std::string& path) {
    std::string out;
    for (const Playlist& pl : app.library.playlists) {
        line(out, pl.albumName);
        line(out, pl.iRadioMode);
        line(out, pl.favoriteCount);
        line(out, pl.isFavorite);
        line(out, int64_t(pl.songs.size()));
        for (const Song& song : pl.songs) {
            line(out, song.songPath);
            line(out, song.isFavorite);
            line(out, song.playCount);
            line(out, song.favoriteCount);
            line(out, int64_t(song.musicType));
        }
    }
    return writeFileAtomic(path, out);
}

bool writeFavoritesSyncFile(App& app, const std::string& path) {
    std::string out;
    for (const FavoriteEntry& e : app.library.favorites)
        line(out, std::to_string(e.songType) + ' ' + std::to_string(e.songIndex) + ' ' +
                      std::to_string(e.plistIndex) + ' ' + std::to_string(e.favoriteCount) + ' ' +
                      e.songPath);
    if (!writeFileAtomic(path, out))
        return false;
    app.companion.lastFavoritesText = std::move(out);
    return true;
}

bool writeMusicPathsFile(const App& app, const std::string& path) {
    std::string out;
    for (const std::string& folder : app.settings.directoryPaths)
        line(out, folder);
    return writeFileAtomic(path, out);
}

bool writeSoundFontPathFile(const App& app, const std::string& path) {
    std::string out;
    line(out, app.paths.soundFontDirectoryPath);
    return writeFileAtomic(path, out);
}

FavoritesList parseCompanionFavorites(const std::string& text) {
    FavoritesList entries;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view l = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!l.empty() && l.back() == '\r') // written on another system
            l.remove_suffix(1);
        if (l.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        FavoriteEntry e;
        size_t pos = 0;
        if (!readInt(l, pos, e.songType) || !readInt(l, pos, e.songIndex) ||
            !readInt(l, pos, e.plistIndex) || !readInt(l, pos, e.favoriteCount) ||
            pos + 1 >= l.size())
            break;
        e.songPath = cutPath(l.substr(pos + 1)); // after the one separator
        entries.push_back(std::move(e));
    }
    return entries;
}

void mergeFavoriteEntries(App& app, const FavoritesList& game) {
    rebuildFavoritesList(app);
    FavoritesList& list = app.library.favorites;
    std::unordered_set<std::string> libraryPaths;
    for (const Playlist& pl : app.library.playlists)
        for (const Song& song : pl.songs)
            libraryPaths.insert(cutPath(song.songPath));
    std::unordered_map<std::string, size_t> listed;
    for (size_t i = 0; i < list.size(); ++i)
        listed.emplace(list[i].songPath, i);
    for (const FavoriteEntry& e : game) {
        if (!libraryPaths.count(e.songPath))
            continue;
        auto [it, added] = listed.emplace(e.songPath, list.size());
        if (added)
            list.push_back(e);
        else
            list[it->second].favoriteCount =
                std::max(list[it->second].favoriteCount, e.favoriteCount);
    }
    applyFavoritesToLibrary(app);
    recountLibrary(app);
    app.library.favoriteEdits += 1;
}

void mergeCompanionFavorites(App& app) {
    if (app.paths.tarrowmerePath.empty())
        return;
    std::string text;
    if (readWhole(gameFile(app, "SongFavs.txt"), text))
        mergeFavoriteEntries(app, parseCompanionFavorites(text));
}

void syncCompanionFiles(App& app) {
    if (app.paths.tarrowmerePath.empty())
        return;
    // The game may have changed its favourites since the last sync: take them in before
    // SongFavs.txt is written again. A file just as the player wrote it holds nothing new.
    std::string text;
    if (readWhole(gameFile(app, "SongFavs.txt"), text) && text != app.companion.lastFavoritesText)
        mergeFavoriteEntries(app, parseCompanionFavorites(text));

    writeLibrarySyncFile(app, gameFile(app, "MusicLibraryCache.txt"));
    rebuildFavoritesList(app);
    writeFavoritesSyncFile(app, gameFile(app, "SongFavs.txt"));
    writeMusicPathsFile(app, gameFile(app, "MusicPaths.txt"));
    writeSoundFontPathFile(app, gameFile(app, "SoundFontsPath.Txt"));
}

} // namespace tr

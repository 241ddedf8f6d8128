#include "library/FavoritesFile.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/NameTable.hpp"
#include "common/Paths.hpp"
#include "common/Text.hpp"
#include "library/Lifecycle.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <unordered_set>

namespace tr {
namespace {

std::string cutPath(std::string path) {
    if (path.size() > kFavoritePathLimit)
        path.resize(kFavoritePathLimit);
    return path;
}

int32_t songTypeFor(MusicType type) {
    switch (type) {
    case MusicType::Midi:
        return 1;
    case MusicType::Mp3:
        return 3;
    case MusicType::Tracker:
        return 4;
    }
    return 0;
}

struct BadEntry {
    std::string reason;
};

int32_t intMember(const Json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end())
        throw BadEntry{std::string("an entry lacks \"") + key + "\""};
    if (const auto v = jsonInt32(*it, NumberPolicy::WrapIntegers))
        return *v;
    throw BadEntry{std::string("\"") + key + "\" is not a number"};
}

FavoriteEntry entryFrom(const Json& entry) {
    if (!entry.is_object())
        throw BadEntry{"an entry is not an object"};
    FavoriteEntry out;
    out.songType = intMember(entry, "songType");
    out.songIndex = intMember(entry, "songIndex");
    out.plistIndex = intMember(entry, "plistIndex");
    out.favoriteCount = intMember(entry, "favoriteCount");
    auto path = entry.find("songPath");
    if (path == entry.end() || !path->is_string())
        throw BadEntry{"an entry lacks a string \"songPath\""};
    out.songPath = cutPath(fromStoredText(path->get_ref<const std::string&>()));
    return out;
}

// An old-format integer line: leading blanks, then a decimal number; the rest is ignored.
// Empty gives 0; no number, or one beyond 32 bits, gives nothing.
std::optional<int32_t> legacyInt(std::string_view line) {
    if (line.empty())
        return 0;
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    line.remove_prefix(start);
    if (!line.empty() && line[0] == '+')
        line.remove_prefix(1);
    int32_t value = 0;
    auto result = std::from_chars(line.data(), line.data() + line.size(), value);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

void lowerInto(std::string& out, std::string_view text) {
    out.assign(text.data(), text.size());
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

} // namespace

bool loadFavoritesInto(FavoritesList& list, const std::string& path) {
    JsonRead read = readJsonFile(path);
    if (read.status == ReadStatus::CannotOpen) {
        logErr("Failed to open " + path + " for reading.");
        return false;
    }
    if (!read.ok()) {
        reportUnreadableFile("Favourites file", path, read.error);
        return false;
    }
    FavoritesList found;
    std::size_t skipped = 0;
    std::string skipReason;
    const Json& root = read.value;
    if (!root.is_null()) {
        auto entries = root.is_object() ? root.find("favorites") : root.end();
        if (!root.is_object() ||
            (entries != root.end() && !entries->is_null() && !entries->is_array())) {
            reportUnreadableFile("Favourites file", path,
                                 root.is_object() ? "\"favorites\" is not an array"
                                                  : "the root is not an object");
            return false;
        }
        if (entries != root.end() && !entries->is_null()) {
            for (const Json& entry : *entries) {
                try {
                    found.push_back(entryFrom(entry));
                } catch (const BadEntry& e) {
                    if (skipped++ == 0)
                        skipReason = e.reason;
                }
            }
        }
    }
    if (skipped > 0)
        reportSkippedEntries("Favourites file", path, skipped, skipReason);
    addFavoriteEntries(list, std::move(found));
    return true;
}

void addFavoriteEntries(FavoritesList& list, FavoritesList found) {
    std::unordered_set<std::string> known;
    known.reserve(list.size() + found.size());
    for (const FavoriteEntry& entry : list)
        known.insert(toLowerAscii(entry.songPath));
    for (FavoriteEntry& entry : found)
        if (known.insert(toLowerAscii(entry.songPath)).second)
            list.push_back(std::move(entry));
}

std::string formatFavorites(const FavoritesList& list) {
    if (list.empty())
        return dumpJson(Json());
    Json entries = Json::array();
    for (const FavoriteEntry& entry : list)
        entries.push_back({{"favoriteCount", entry.favoriteCount},
                           {"plistIndex", entry.plistIndex},
                           {"songIndex", entry.songIndex},
                           {"songPath", toStoredText(entry.songPath)},
                           {"songType", entry.songType}});
    return dumpJson(Json{{"favorites", std::move(entries)}});
}

bool saveFavoritesTo(const FavoritesList& list, const std::string& path) {
    std::string error;
    if (!writeFileAtomic(path, formatFavorites(list), &error)) {
        logErr("Failed to open " + path + " for writing.");
        return false;
    }
    return true;
}

void importFavoritesFileIfAny(FavoritesList& list, const std::string& path) {
    if (fileNameOf(path) == "favorite.json")
        loadFavoritesInto(list, path);
}

bool readLegacyFavorites(FavoritesList& list, const std::string& path) {
    // Through the stored-file reader: a FIFO or a device in its place is refused, not waited on.
    StoredText stored = readStoredText(path);
    if (!stored.ok()) {
        logErr("Failed to open favoriteMusic.cif for reading.");
        if (stored.status == ReadStatus::Refused)
            logErr(path + ": " + stored.error);
        return false;
    }
    list.clear();
    std::istringstream in(std::move(stored.text));
    auto nextLine = [&](std::string& line) {
        line.clear();
        bool got = static_cast<bool>(std::getline(in, line));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return got;
    };
    std::string lines[5];
    while (nextLine(lines[0])) {
        for (int i = 1; i < 5; ++i)
            nextLine(lines[i]);
        std::optional<int32_t> numbers[4];
        bool valid = true;
        for (int i = 0; i < 4; ++i) {
            numbers[i] = legacyInt(lines[i]);
            valid = valid && numbers[i].has_value();
        }
        // An entry with a line that is not a number is skipped, the rest of the file is read.
        if (!valid || lines[4].empty())
            continue;
        list.push_back({*numbers[0], *numbers[1], *numbers[2], *numbers[3], cutPath(lines[4])});
    }
    logOut("Favorites loaded from favoriteMusic.cif.");
    return true;
}

void importLegacyFavorites(App& app) {
    readLegacyFavorites(app.library.favorites, joinPath(app.paths.dataFolder, "favoriteMusic.cif"));
}

FavoritesList favoritesFromLibrary(const Library& library) {
    FavoritesList list;
    for (std::size_t i = 0; i < library.size(); ++i) {
        const std::vector<Song>& songs = library[i].songs;
        for (std::size_t j = 0; j < songs.size(); ++j) {
            const Song& song = songs[j];
            if (song.isFavorite == 0)
                continue;
            list.push_back({songTypeFor(song.musicType), static_cast<int32_t>(j),
                            static_cast<int32_t>(i), song.favoriteCount, cutPath(song.songPath)});
        }
    }
    return list;
}

FavoritesList favoritesToStore(const LibraryState& library) {
    FavoritesList list = favoritesFromLibrary(library.playlists);
    if (library.missingFolders.empty())
        return list;
    std::unordered_set<std::string> held; // lower-cased file names, as favourites are matched
    std::string lower;
    for (const Playlist& playlist : library.playlists)
        for (const Song& song : playlist.songs) {
            lowerInto(lower, fileNameOf(song.songPath));
            held.insert(lower);
        }
    for (const FavoriteEntry& entry : library.favorites) {
        lowerInto(lower, fileNameOf(entry.songPath));
        if (!held.count(lower))
            list.push_back(entry);
    }
    return list;
}

void applyFavorites(Library& library, const FavoritesList& list) {
    if (list.empty())
        return;
    // One pass over the library against an index of the entries' lower-cased file names,
    // rather than one pass per entry. Entries of the same name mark the same songs and the
    // last one's count stays, so each name keeps the count of its last entry.
    NameTable names(list.size());
    std::vector<int32_t> countOf;
    std::vector<int64_t> lastPlaylist; // per name: the playlist matched last, or -1
    std::string lower;
    for (const FavoriteEntry& entry : list) {
        lowerInto(lower, fileNameOf(entry.songPath));
        auto [number, added] = names.insert(lower);
        if (added) {
            countOf.push_back(entry.favoriteCount);
            lastPlaylist.push_back(-1);
        } else {
            countOf[number] = entry.favoriteCount;
        }
    }
    for (std::size_t i = 0; i < library.size(); ++i) {
        for (Song& song : library[i].songs) {
            lowerInto(lower, fileNameOf(song.songPath));
            uint32_t number = names.find(lower);
            if (number == NameTable::npos || lastPlaylist[number] == int64_t(i))
                continue; // only the first match in a playlist counts
            lastPlaylist[number] = int64_t(i);
            song.isFavorite = 1;
            song.favoriteCount = countOf[number];
        }
    }
    for (const FavoriteEntry& entry : list) {
        lowerInto(lower, fileNameOf(entry.songPath));
        if (lastPlaylist[names.find(lower)] < 0)
            logOut("Could not find song: " + lower);
    }
}

bool loadFavoritesFile(App& app, const std::string& path) {
    return loadFavoritesInto(app.library.favorites, path);
}

void saveFavoritesFile(App& app, const std::string& path) {
    saveFavoritesTo(app.library.favorites, path);
}

void applyFavoritesToLibrary(App& app) {
    applyFavorites(app.library.playlists, app.library.favorites);
}

void rebuildFavoritesList(App& app) {
    app.library.favorites = favoritesFromLibrary(app.library.playlists);
}

} // namespace tr

#include "library/FavoritesFile.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "common/Text.hpp"
#include "library/Lifecycle.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <unordered_map>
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
    if (it->is_number_integer())
        return static_cast<int32_t>(it->get<int64_t>());
    if (it->is_number_float()) {
        double value = std::trunc(it->get<double>());
        if (value >= double(std::numeric_limits<int32_t>::max()))
            return std::numeric_limits<int32_t>::max();
        if (value <= double(std::numeric_limits<int32_t>::min()))
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(value);
    }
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

} // namespace

bool loadFavoritesInto(FavoritesList& list, const std::string& path) {
    JsonRead read = readJsonFile(path);
    if (read.status == ReadStatus::CannotOpen) {
        logErr("Failed to open " + path + " for reading.");
        return false;
    }
    if (!read.ok()) {
        logErr("Invalid favourites file " + path + ": " + read.error);
        return false;
    }
    FavoritesList found;
    try {
        const Json& root = read.value;
        if (!root.is_null()) {
            if (!root.is_object())
                throw BadEntry{"the root is not an object"};
            auto entries = root.find("favorites");
            if (entries != root.end() && !entries->is_null()) {
                if (!entries->is_array())
                    throw BadEntry{"\"favorites\" is not an array"};
                for (const Json& entry : *entries)
                    found.push_back(entryFrom(entry));
            }
        }
    } catch (const BadEntry& e) {
        logErr("Invalid favourites file " + path + ": " + e.reason);
        return false;
    }
    std::unordered_set<std::string> known;
    known.reserve(list.size() + found.size());
    for (const FavoriteEntry& entry : list)
        known.insert(toLowerAscii(entry.songPath));
    for (FavoriteEntry& entry : found)
        if (known.insert(toLowerAscii(entry.songPath)).second)
            list.push_back(std::move(entry));
    return true;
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logErr("Failed to open favoriteMusic.cif for reading.");
        return false;
    }
    list.clear();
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

void applyFavorites(Library& library, const FavoritesList& list) {
    if (list.empty())
        return;
    // An index of the lower-cased file names: for each name, the first song of each playlist
    // that holds it, in library order. One pass over the library instead of one per entry.
    std::size_t total = 0;
    std::size_t songCount = 0;
    for (const Playlist& playlist : library) {
        songCount += playlist.songs.size();
        for (const Song& song : playlist.songs)
            total += fileNameOf(song.songPath).size();
    }
    std::string names; // never grows past `total`, so the views below stay valid
    names.reserve(total);
    struct Hit {
        Song* song;
        uint32_t playlist;
        int32_t next;
    };
    std::vector<Hit> hits;
    hits.reserve(songCount);
    struct Chain {
        int32_t head;
        int32_t tail;
    };
    std::unordered_map<std::string_view, Chain> index;
    index.reserve(songCount);
    for (std::size_t i = 0; i < library.size(); ++i) {
        for (Song& song : library[i].songs) {
            std::string_view name = fileNameOf(song.songPath);
            std::size_t start = names.size();
            for (char c : name)
                names += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            std::string_view key(names.data() + start, name.size());
            auto [it, inserted] = index.try_emplace(key, Chain{-1, -1});
            Chain& chain = it->second;
            if (!inserted && hits[std::size_t(chain.tail)].playlist == i) {
                names.resize(start);
                continue; // only the first match in a playlist counts
            }
            if (!inserted)
                names.resize(start); // the key stays the view of the first copy
            int32_t at = static_cast<int32_t>(hits.size());
            hits.push_back({&song, static_cast<uint32_t>(i), -1});
            if (chain.tail >= 0)
                hits[std::size_t(chain.tail)].next = at;
            else
                chain.head = at;
            chain.tail = at;
        }
    }
    for (const FavoriteEntry& entry : list) {
        std::string key = toLowerAscii(fileNameOf(entry.songPath));
        auto it = index.find(key);
        if (it == index.end()) {
            logOut("Could not find song: " + key);
            continue;
        }
        for (int32_t at = it->second.head; at >= 0; at = hits[std::size_t(at)].next) {
            hits[std::size_t(at)].song->isFavorite = 1;
            hits[std::size_t(at)].song->favoriteCount = entry.favoriteCount;
        }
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

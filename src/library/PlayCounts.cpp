#include "library/PlayCounts.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Text.hpp"
#include "library/JsonText.hpp"
#include "library/LibraryState.hpp"
#include "library/Lifecycle.hpp"

#include <cmath>
#include <limits>

namespace tr {
namespace {

struct BadValue {
    std::string reason;
};

int32_t countFrom(const Json& value) {
    if (value.is_number_integer())
        return static_cast<int32_t>(value.get<int64_t>());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        if (d >= double(std::numeric_limits<int32_t>::max()))
            return std::numeric_limits<int32_t>::max();
        if (d <= double(std::numeric_limits<int32_t>::min()))
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(d);
    }
    throw BadValue{std::string("\"playCount\" must be a number, but is ") + value.type_name()};
}

} // namespace

void PlayCountTable::set(std::string_view name, int32_t count) {
    auto [number, added] = names_.insert(name);
    if (added)
        counts_.push_back(count);
    else
        counts_[number] = count;
}

const int32_t* PlayCountTable::find(std::string_view name) const {
    uint32_t number = names_.find(name);
    return number == NameTable::npos ? nullptr : &counts_[number];
}

std::string playCountSongName(std::string_view fileName) {
    std::string name(fileName);
    for (char& c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 32 || b > 126)
            c = '_';
    }
    return name;
}

std::string formatPlayCounts(const Library& library, const PlayCountTable* kept) {
    std::string out = "[";
    bool first = true;
    auto appendEntry = [&](std::string_view name, int32_t count) {
        out +=
            first ? "\n    {\n        \"originalName\": " : ",\n    {\n        \"originalName\": ";
        first = false;
        appendJsonString(out, name);
        out += ",\n        \"playCount\": ";
        appendInt(out, count);
        out += ",\n        \"songName\": ";
        appendJsonString(out, playCountSongName(name));
        out += "\n    }";
    };
    for (const Playlist& playlist : library)
        for (const Song& song : playlist.songs)
            appendEntry(fileNameOf(song.songPath), song.playCount);
    if (kept)
        for (std::size_t i = 0; i < kept->size(); ++i)
            appendEntry(kept->nameAt(i), kept->countAt(i));
    out += first ? "]" : "\n]";
    return out;
}

bool parsePlayCounts(std::string_view text, PlayCountTable& out, std::string& error) {
    std::size_t skipped = 0;
    std::string skipReason;
    return parsePlayCounts(text, out, error, skipped, skipReason);
}

bool parsePlayCounts(std::string_view text, PlayCountTable& out, std::string& error,
                     std::size_t& skipped, std::string& skipReason) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::exception& e) {
        error = std::string("JSON parsing error: ") + e.what();
        return false;
    } catch (const std::bad_alloc&) {
        error = "JSON parsing error: out of memory";
        return false;
    }
    if (!root.is_array()) {
        error = "Invalid JSON format: expected an array";
        return false;
    }
    PlayCountTable table;
    for (const Json& element : root) {
        try {
            if (!element.is_object())
                continue;
            auto count = element.find("playCount");
            auto songName = element.find("songName");
            auto original = element.find("originalName");
            bool hasOriginal = original != element.end() && original->is_string();
            if (count == element.end() || (songName == element.end() && !hasOriginal))
                continue;
            std::string name;
            if (hasOriginal) {
                name = fromStoredText(original->get_ref<const std::string&>());
            } else if (songName->is_string()) {
                name = songName->get<std::string>();
            } else {
                throw BadValue{std::string("\"songName\" must be a string, but is ") +
                               songName->type_name()};
            }
            table.set(name, countFrom(*count));
        } catch (const BadValue& e) {
            if (skipped++ == 0)
                skipReason = e.reason;
        }
    }
    out = std::move(table);
    return true;
}

void applyPlayCounts(Library& library, const PlayCountTable& table) {
    if (table.empty())
        return;
    for (Playlist& playlist : library)
        for (Song& song : playlist.songs)
            if (const int32_t* count = table.find(fileNameOf(song.songPath)))
                song.playCount = *count;
}

PlayCountTable unmatchedPlayCounts(const Library& library, const PlayCountTable& table) {
    std::vector<char> matched(table.size(), 0);
    for (const Playlist& playlist : library)
        for (const Song& song : playlist.songs)
            if (uint32_t at = table.positionOf(fileNameOf(song.songPath)); at != NameTable::npos)
                matched[at] = 1;
    PlayCountTable out;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!matched[i])
            out.set(table.nameAt(i), table.countAt(i));
    return out;
}

bool loadPlayCountsInto(Library& library, const std::string& path, PlayCountTable* unmatched) {
    StoredText file = readStoredText(path);
    if (file.status == ReadStatus::CannotOpen) {
        logErr("Unable to open file: " + path);
        return false;
    }
    if (!file.ok()) {
        reportUnreadableFile("Play count file", path, file.error);
        return true;
    }
    if (file.text.empty()) {
        logOut("Play count file is empty. No data to load.");
        return true;
    }
    PlayCountTable table;
    std::string error;
    std::size_t skipped = 0;
    std::string skipReason;
    if (!parsePlayCounts(file.text, table, error, skipped, skipReason)) {
        // The counts of this run replace the file at exit: keep the user's copy.
        logErr(error + " in " + path + keepCopyAndSay(path));
        return true;
    }
    if (skipped > 0)
        reportSkippedEntries("Play count file", path, skipped, skipReason);
    applyPlayCounts(library, table);
    if (unmatched)
        *unmatched = unmatchedPlayCounts(library, table);
    logOut("Successfully loaded play counts from " + path);
    return true;
}

bool savePlayCountsFrom(const Library& library, const std::string& path,
                        const PlayCountTable* kept) {
    std::string error;
    if (!writeFileAtomic(path, formatPlayCounts(library, kept), &error)) {
        logErr("Unable to open file for writing: " + path);
        return false;
    }
    logOut("Successfully saved play counts to " + path);
    return true;
}

bool loadPlayCounts(App& app, const std::string& path) {
    app.library.keptPlayCounts = PlayCountTable();
    const bool opened =
        loadPlayCountsInto(app.library.playlists, path, &app.library.keptPlayCounts);
    // Counts read into an empty library were matched with nothing: saving that library would
    // replace them all.
    if (opened && !app.library.playlists.empty())
        app.library.playCountsOwnFile = true;
    return opened;
}

const PlayCountTable* playCountsToKeep(const LibraryState& library) {
    return library.missingFolders.empty() ? nullptr : &library.keptPlayCounts;
}

void savePlayCounts(App& app, const std::string& path) {
    savePlayCountsFrom(app.library.playlists, path, playCountsToKeep(app.library));
}

} // namespace tr

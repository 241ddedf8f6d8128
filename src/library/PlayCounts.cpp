#include "library/PlayCounts.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Text.hpp"
#include "library/JsonText.hpp"
#include "library/LibraryState.hpp"
#include "library/Lifecycle.hpp"
#include "library/StoredJsonReader.hpp"

namespace tr {
namespace {

namespace ondemand = simdjson::ondemand;

// One element of the file, as far as reading it needs: the last of each key counts, as in any
// JSON reader.
struct Entry {
    bool hasCount = false;
    int32_t count = 0;
    std::string countError; // why "playCount" is no count
    bool hasSongName = false;
    std::string_view songName;
    const char* songNameType = nullptr; // set when "songName" is not a string
    bool hasOriginal = false;           // "originalName" holds a string
    std::string_view original;
};

Entry readEntry(ondemand::object object) {
    Entry entry;
    for (ondemand::field member : object) {
        const std::string_view key = member.unescaped_key();
        ondemand::value value = member.value();
        if (key == "playCount") {
            entry.hasCount = true;
            entry.countError.clear();
            try {
                entry.count = readStoredInt(value, "playCount");
            } catch (const StoredValueError& e) {
                entry.countError = e.what;
                checkJsonValue(value);
            }
        } else if (key == "songName") {
            entry.hasSongName = true;
            const ondemand::json_type type = value.type();
            entry.songNameType = type == ondemand::json_type::string ? nullptr : jsonTypeName(type);
            if (!entry.songNameType)
                entry.songName = readJsonText(value);
            else
                checkJsonValue(value);
        } else if (key == "originalName") {
            entry.hasOriginal = value.type() == ondemand::json_type::string;
            if (entry.hasOriginal)
                entry.original = readJsonText(value);
            else
                checkJsonValue(value);
        } else {
            checkJsonValue(value);
        }
    }
    return entry;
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

namespace {

// `capacity`: the bytes readable from text.data(), zeroed past the text.
bool parsePaddedPlayCounts(std::string_view text, std::size_t capacity, PlayCountTable& out,
                           std::string& error, std::size_t& skipped, std::string& skipReason) {
    // Strings read below are views into the parser's buffer: both live to the end.
    const PaddedJson padded(text, capacity);
    ondemand::parser parser;
    PlayCountTable table;
    const char* at = nullptr;
    try {
        ondemand::document document = parser.iterate(padded.view());
        if (document.type() != ondemand::json_type::array) {
            error = "Invalid JSON format: expected an array";
            return false;
        }
        for (ondemand::value element : document.get_array()) {
            if (element.type() != ondemand::json_type::object) {
                checkJsonValue(element);
                continue;
            }
            at = element.current_location();
            const Entry entry = readEntry(element.get_object());
            if (!entry.hasCount || (!entry.hasSongName && !entry.hasOriginal))
                continue;
            std::string reason;
            if (!entry.hasOriginal && entry.songNameType)
                reason = std::string("\"songName\" must be a string, but is ") + entry.songNameType;
            else if (!entry.countError.empty())
                reason = entry.countError;
            if (!reason.empty()) {
                if (skipped++ == 0)
                    skipReason = reason;
                continue;
            }
            if (entry.hasOriginal && entry.original.find('\xF4') != std::string_view::npos)
                table.set(fromStoredText(entry.original), entry.count);
            else
                table.set(entry.hasOriginal ? entry.original : entry.songName, entry.count);
        }
        if (!atEnd(document))
            throw simdjson::simdjson_error(simdjson::TRAILING_CONTENT);
    } catch (const simdjson::simdjson_error& e) {
        error = "JSON parsing error: " + describeJsonError(e.error(), padded.view().data(), at);
        return false;
    } catch (const std::bad_alloc&) {
        error = "JSON parsing error: out of memory";
        return false;
    }
    out = std::move(table);
    return true;
}

} // namespace

bool parsePlayCounts(std::string_view text, PlayCountTable& out, std::string& error,
                     std::size_t& skipped, std::string& skipReason) {
    return parsePaddedPlayCounts(text, 0, out, error, skipped, skipReason);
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
    const MappedJsonFile file(path);
    if (file.status() == ReadStatus::CannotOpen) {
        logErr("Unable to open file: " + path);
        return false;
    }
    if (!file.isOpen()) {
        reportUnreadableFile("Play count file", path, file.error());
        return true;
    }
    if (file.text().empty()) {
        logOut("Play count file is empty. No data to load.");
        return true;
    }
    PlayCountTable table;
    std::string error;
    std::size_t skipped = 0;
    std::string skipReason;
    if (!parsePaddedPlayCounts(file.text(), file.capacity(), table, error, skipped, skipReason)) {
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

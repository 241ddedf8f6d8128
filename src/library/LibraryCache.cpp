#include "library/LibraryCache.hpp"

#include "library/JsonText.hpp"
#include "library/Scan.hpp"
#include "library/StoredJsonReader.hpp"

#include "app/App.hpp"
#include "app/Settings.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "common/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tr {
namespace {

constexpr const char* kCacheName = "musicLibraryCache.json";

// ---------------------------------------------------------------------------------------------
// Writing

void appendIntMember(std::string& out, std::string_view indentAndKey, int32_t value, bool last) {
    out += indentAndKey;
    appendInt(out, value);
    out += last ? "\n" : ",\n";
}

// ---------------------------------------------------------------------------------------------
// Reading: simdjson's On-Demand parser over the whole text. Its first pass checks the text's
// UTF-8, strings and structure at memory speed; the records are then filled straight from the
// text, each field checked for its type as it is read, so a damaged file is reported, not half
// read.

namespace ondemand = simdjson::ondemand;

struct ParseError {
    std::string message;
};

class CacheReader {
public:
    // `consumed` is called with ranges of bytes the reader no longer needs, so that a mapped file
    // can give their pages back: the whole text once the parser's first pass has indexed it (the
    // second pass reads it again from the start), then what the second pass has left behind.
    using Consumed = void (*)(void* context, std::size_t from, std::size_t to);

    // `capacity`: the bytes readable from text.data(), zeroed past the text.
    CacheReader(std::string_view text, std::size_t capacity, Consumed consumed = nullptr,
                void* context = nullptr)
        : padded_(text, capacity), begin_(text.data()), consumed_(consumed), context_(context) {}

    void readRoot(Library& out) {
        // Outside the try: a failure reports where the parser stood in it (once there is one).
        ondemand::document document;
        try {
            document = parser_.iterate(padded_.view());
            document_ = &document;
            if (consumed_)
                consumed_(context_, 0, padded_.view().size());
            if (document.type() == ondemand::json_type::object) {
                for (ondemand::field member : document.get_object()) {
                    if (member.unescaped_key().value() != "playlists") {
                        checkJsonValue(member.value());
                        continue;
                    }
                    // A repeated key replaces the earlier value, as in any JSON reader.
                    out.clear();
                    ondemand::value playlists = member.value();
                    if (playlists.type() == ondemand::json_type::array)
                        readPlaylists(playlists.get_array(), out);
                    else
                        checkJsonValue(playlists);
                }
            } else if (document.type() == ondemand::json_type::array) {
                // Any other root holds no playlists; it is walked to check it.
                for (ondemand::value element : document.get_array())
                    checkJsonValue(element);
            } else {
                (void)document.raw_json_token();
            }
            if (!atEnd(document))
                throw simdjson::simdjson_error(simdjson::TRAILING_CONTENT);
            document_ = nullptr;
        } catch (const simdjson::simdjson_error& e) {
            fail(e.error());
        } catch (const StoredValueError& e) {
            const std::size_t at = offset();
            document_ = nullptr;
            throw ParseError{"type error at byte " + std::to_string(at) + ": " + e.what};
        }
    }

private:
    [[noreturn]] void fail(simdjson::error_code code) {
        const char* at = nullptr;
        if (document_) {
            auto location = document_->current_location();
            if (location.error() == simdjson::SUCCESS)
                at = location.value_unsafe();
        }
        document_ = nullptr;
        throw ParseError{describeJsonError(code, begin_, at)};
    }

    std::size_t offset() {
        if (!document_)
            return 0;
        auto location = document_->current_location();
        return location.error() == simdjson::SUCCESS ? std::size_t(location.value_unsafe() - begin_)
                                                     : 0;
    }

    void maybeRelease() {
        if (!consumed_)
            return;
        const std::size_t at = offset();
        if (at >= released_ + kReleaseStep) {
            consumed_(context_, released_, at);
            released_ = at;
        }
    }

    [[noreturn]] static void typeFail(const char* field, const char* expected,
                                      ondemand::json_type found) {
        throw StoredValueError{std::string("\"") + field + "\" must be " + expected + ", but is " +
                               jsonTypeName(found)};
    }

    static void readTextField(ondemand::value value, const char* field, std::string& out) {
        const ondemand::json_type type = value.type();
        if (type != ondemand::json_type::string)
            typeFail(field, "a string", type);
        const std::string_view text = readJsonText(value);
        if (text.find('\xF4') != std::string_view::npos)
            out = fromStoredText(text);
        else
            out.assign(text);
    }

    void readPlaylists(ondemand::array playlists, Library& out) {
        for (ondemand::value element : playlists) {
            const ondemand::json_type type = element.type();
            if (type != ondemand::json_type::object)
                typeFail("playlists", "an array of objects", type);
            Playlist& playlist = out.emplace_back();
            for (ondemand::field member : element.get_object()) {
                const std::string_view key = member.unescaped_key();
                ondemand::value value = member.value();
                if (key == "albumName") {
                    readTextField(value, "albumName", playlist.albumName);
                } else if (key == "favoriteCount") {
                    playlist.favoriteCount = readStoredInt(value, "favoriteCount");
                } else if (key == "iRadioMode") {
                    playlist.iRadioMode = readStoredInt(value, "iRadioMode");
                } else if (key == "isFavorite") {
                    playlist.isFavorite = readStoredInt(value, "isFavorite");
                } else if (key == "songs") {
                    playlist.songs.clear();
                    if (value.type() == ondemand::json_type::array)
                        readSongs(value.get_array(), playlist.songs);
                    else
                        checkJsonValue(value);
                } else {
                    checkJsonValue(value);
                }
            }
            playlist.songTotal = static_cast<int32_t>(playlist.songs.size());
            maybeRelease();
        }
    }

    static void readSongs(ondemand::array elements, std::vector<Song>& songs) {
        for (ondemand::value element : elements) {
            const ondemand::json_type type = element.type();
            if (type != ondemand::json_type::object)
                typeFail("songs", "an array of objects", type);
            Song& song = songs.emplace_back();
            for (ondemand::field member : element.get_object()) {
                const std::string_view key = member.unescaped_key();
                ondemand::value value = member.value();
                if (key == "favoriteCount")
                    song.favoriteCount = readStoredInt(value, "favoriteCount");
                else if (key == "isFavorite")
                    song.isFavorite = readStoredInt(value, "isFavorite");
                else if (key == "musicType")
                    song.musicType = static_cast<MusicType>(readStoredInt(value, "musicType"));
                else if (key == "playCount")
                    song.playCount = readStoredInt(value, "playCount");
                else if (key == "songPath")
                    readTextField(value, "songPath", song.songPath);
                else
                    checkJsonValue(value);
            }
        }
    }

    static constexpr std::size_t kReleaseStep = 8u << 20;

    PaddedJson padded_;
    const char* begin_;
    ondemand::parser parser_;
    ondemand::document* document_ = nullptr;
    std::size_t released_ = 0;
    Consumed consumed_;
    void* context_;
};

bool parseInto(CacheReader& reader, Library& out, std::string& error) {
    out.clear();
    try {
        reader.readRoot(out);
        return true;
    } catch (const ParseError& e) {
        error = e.message;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    out.clear();
    out.shrink_to_fit();
    return false;
}

// The cache text, handed to `flush` in pieces of about a megabyte (and the rest at the end):
// a large library is never held as one text. `flush` consumes the buffer and returns false to
// stop.
template <typename Flush>
bool formatLibraryCacheInto(const Library& library, std::string& out, Flush flush) {
    constexpr std::size_t piece = 1u << 20;
    out.clear();
    out.reserve(piece + 8192);
    out += "{\n    \"playlists\": [";
    if (!library.empty())
        out += '\n';
    for (std::size_t i = 0; i < library.size(); ++i) {
        const Playlist& playlist = library[i];
        out += "        {\n            \"albumName\": ";
        appendJsonString(out, playlist.albumName);
        out += ",\n";
        appendIntMember(out, "            \"favoriteCount\": ", playlist.favoriteCount, false);
        appendIntMember(out, "            \"iRadioMode\": ", playlist.iRadioMode, false);
        bool hasSongs = !playlist.songs.empty();
        appendIntMember(out, "            \"isFavorite\": ", playlist.isFavorite, !hasSongs);
        if (hasSongs) {
            out += "            \"songs\": [\n";
            for (std::size_t j = 0; j < playlist.songs.size(); ++j) {
                const Song& song = playlist.songs[j];
                out += "                {\n";
                appendIntMember(out, "                    \"favoriteCount\": ", song.favoriteCount,
                                false);
                appendIntMember(out, "                    \"isFavorite\": ", song.isFavorite,
                                false);
                appendIntMember(out, "                    \"musicType\": ",
                                static_cast<int32_t>(song.musicType), false);
                appendIntMember(out, "                    \"playCount\": ", song.playCount, false);
                out += "                    \"songPath\": ";
                appendJsonString(out, song.songPath);
                out += j + 1 < playlist.songs.size() ? "\n                },\n"
                                                     : "\n                }\n";
                if (out.size() >= piece && !flush(out))
                    return false;
            }
            out += "            ]\n";
        }
        out += i + 1 < library.size() ? "        },\n" : "        }\n";
    }
    out += "    ]\n}";
    return flush(out);
}

} // namespace

std::string formatLibraryCache(const Library& library) {
    std::string out;
    formatLibraryCacheInto(library, out, [](std::string&) { return true; });
    return out;
}

bool parseLibraryCache(std::string_view text, Library& out, std::string& error) {
    // The text is copied once with the padding the parser needs.
    CacheReader reader(text, 0);
    return parseInto(reader, out, error);
}

Library loadLibraryCache(const std::string& path) {
    Library library;
    MappedJsonFile file(path);
    if (file.status() == ReadStatus::CannotOpen) {
        logErr("Unable to open file: " + path);
        return library;
    }
    if (!file.isOpen()) {
        reportUnreadableFile("Library cache", path, file.error());
        return library;
    }
    CacheReader reader(file.text(), file.capacity(), &MappedJsonFile::release, &file);
    std::string error;
    if (!parseInto(reader, library, error))
        logErr("JSON parsing error: " + error + " in " + path + keepCopyAndSay(path));
    return library;
}

std::string libraryCachePath(const App& app) {
    const std::string& folder =
        app.paths.dataFolder.empty() ? app.paths.workingDirectory : app.paths.dataFolder;
    return folder.empty() ? std::string(kCacheName) : joinPath(folder, kCacheName);
}

void replaceLibrary(App& app, Library library) {
    Library old;
    {
        std::unique_lock lock(app.library.lock);
        old.swap(app.library.playlists);
        app.library.playlists = std::move(library);
    }
    // The old library is freed outside the lock.
    app.library.counts.songCount = 0;
    for (const Playlist& playlist : app.library.playlists)
        app.library.counts.songCount += static_cast<int32_t>(playlist.songs.size());
    app.library.counts.playlistCount = static_cast<int32_t>(app.library.playlists.size());
}

bool writeLibraryCache(const Library& library, const std::string& path) {
    if (library.empty()) {
        logErr("Error: No valid data to save. Aborting file write.");
        return false;
    }
    // Streamed through the atomic writer: the text is handed over a piece at a time.
    const WriteFailure failed = streamFileAtomic(path, [&library](const WritePiece& write) {
        std::string buffer;
        return formatLibraryCacheInto(library, buffer, [&write](std::string& piece) {
            const bool written = write(piece);
            piece.clear();
            return written;
        });
    });
    switch (failed) {
    case WriteFailure::None:
        break;
    case WriteFailure::Create:
        logErr("Error: Unable to open temporary file for writing.");
        return false;
    case WriteFailure::Write:
        logErr("Error: Failed to write to temporary file.");
        return false;
    case WriteFailure::Rename:
        logErr(std::string("Error: Failed to rename temporary file to cache file. ") +
               std::strerror(errno));
        return false;
    }
    // The fixed temporary name of earlier versions, left by a crash.
    ::unlink((path + ".temp").c_str());
    logOut("Successfully saved cache to " + path);
    return true;
}

void saveLibraryCache(App& app) {
    if (writeLibraryCache(app.library.playlists, libraryCachePath(app)))
        copyLiveToSettings(app);
}

bool cacheMatchesFolders(const Library& library, const std::vector<std::string>& folders) {
    std::vector<std::string> prefixes;
    for (const std::string& folder : folders) {
        std::string prefix = folder;
        while (prefix.size() > 1 && prefix.back() == '/')
            prefix.pop_back();
        prefixes.push_back(prefix == "/" ? prefix : prefix + "/");
    }
    std::vector<bool> used(prefixes.size(), false);
    for (const Playlist& playlist : library) {
        for (const Song& song : playlist.songs) {
            bool inside = false;
            for (std::size_t i = 0; i < prefixes.size() && !inside; ++i) {
                if (song.songPath.compare(0, prefixes[i].size(), prefixes[i]) == 0)
                    inside = used[i] = true;
            }
            if (!inside)
                return false;
        }
    }
    return std::find(used.begin(), used.end(), false) == used.end();
}

void loadLibraryAtStartup(App& app) {
    Library cached = loadLibraryCache(libraryCachePath(app));
    // Without registered folders the library comes from the default music folder.
    const std::vector<std::string> folders =
        app.settings.directoryPaths.empty()
            ? std::vector<std::string>{joinPath(app.paths.workingDirectory, "Music")}
            : app.settings.directoryPaths;
    if (!cached.empty() && !cacheMatchesFolders(cached, folders)) {
        // Edited folders, or folders changed while the player was closed: the cache would
        // offer songs of folders no longer registered, or miss a registered one.
        logOut("The library cache was made from other folders than the registered ones; the "
               "library is rebuilt.");
        cached.clear();
    }
    replaceLibrary(app, std::move(cached));
    if (!app.library.playlists.empty()) {
        noteMissingFolders(app, missingMusicFolders(app.settings.directoryPaths));
        return;
    }
    logOut("Music library cache is empty or couldn't be loaded.");
    if (app.settings.directoryPaths.empty()) {
        logOut("No directory paths available to update music library.");
        return;
    }
    logOut("Updating music library from directories...");
    rescanMusicLibrary(app);
}

} // namespace tr

#include "library/LibraryCache.hpp"

#include "library/JsonText.hpp"
#include "library/Scan.hpp"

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
// Reading: a pull parser over the whole text. It checks the complete JSON grammar (so a damaged
// file is reported, not half read) and fills the records as it goes.

struct ParseError {
    std::string message;
};

enum class Kind { Object, Array, String, Number, Boolean, Null };

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Object:
        return "object";
    case Kind::Array:
        return "array";
    case Kind::String:
        return "string";
    case Kind::Number:
        return "number";
    case Kind::Boolean:
        return "boolean";
    case Kind::Null:
        return "null";
    }
    return "value";
}

class CacheReader {
public:
    // `consumed` is called now and then with the number of bytes fully read, so that a mapped
    // file can give its pages back.
    using Consumed = void (*)(void* context, std::size_t bytes);

    CacheReader(std::string_view text, Consumed consumed = nullptr, void* context = nullptr)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()),
          consumed_(consumed), context_(context) {}

    void readRoot(Library& out) {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
            p_ += 3;
        skipSpace();
        if (peekKind() != Kind::Object) {
            skipValue(0);
        } else {
            ++p_;
            forEachMember([&](std::string_view key) {
                if (key != "playlists") {
                    skipValue(1);
                    return;
                }
                // A repeated key replaces the earlier value, as in any JSON reader.
                out.clear();
                if (peekKind() == Kind::Array)
                    readPlaylists(out);
                else
                    skipValue(1);
            });
        }
        skipSpace();
        if (p_ != end_)
            fail("unexpected text after the root value");
    }

private:
    static constexpr int kMaxDepth = 512;
    static constexpr std::size_t kReleaseStep = 8u << 20;

    [[noreturn]] void fail(const std::string& what) const {
        throw ParseError{"syntax error at byte " + std::to_string(p_ - begin_) + ": " + what};
    }
    [[noreturn]] void typeFail(const char* field, const char* expected, Kind found) const {
        throw ParseError{std::string("type error at byte ") + std::to_string(p_ - begin_) + ": \"" +
                         field + "\" must be " + expected + ", but is " + kindName(found)};
    }

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    void maybeRelease() {
        if (consumed_ && std::size_t(p_ - released_) >= kReleaseStep) {
            released_ = p_;
            consumed_(context_, std::size_t(p_ - begin_));
        }
    }

    Kind peekKind() const {
        if (p_ == end_)
            fail("unexpected end of input");
        switch (*p_) {
        case '{':
            return Kind::Object;
        case '[':
            return Kind::Array;
        case '"':
            return Kind::String;
        case 't':
        case 'f':
            return Kind::Boolean;
        case 'n':
            return Kind::Null;
        default:
            if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))
                return Kind::Number;
            fail(std::string("unexpected character '") + *p_ + "'");
        }
    }

    void expectWord(std::string_view word) {
        if (std::size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()))
            fail("invalid literal");
        p_ += word.size();
    }

    // p_ at the opening quote.
    void readString(std::string& out) {
        ++p_;
        out.clear();
        for (;;) {
            const char* run = p_;
            while (p_ < end_) {
                unsigned char c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ++p_;
            }
            out.append(run, p_);
            if (p_ == end_)
                fail("unterminated string");
            if (*p_ == '"') {
                ++p_;
                return;
            }
            if (*p_ != '\\')
                fail("control character in a string");
            ++p_;
            if (p_ == end_)
                fail("unterminated string");
            char e = *p_++;
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t cp = readHex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                        fail("lone surrogate in \\u escape");
                    p_ += 2;
                    uint32_t low = readHex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("invalid surrogate pair in \\u escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    fail("lone surrogate in \\u escape");
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                fail("invalid escape in a string");
            }
        }
    }

    uint32_t readHex4() {
        if (end_ - p_ < 4)
            fail("unterminated \\u escape");
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            char c = *p_++;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= uint32_t(c - 'A' + 10);
            else
                fail("invalid \\u escape");
        }
        return value;
    }

    // p_ at '-' or a digit. Integers take the stored field's 32 bits as a plain conversion
    // would; other numbers are truncated toward zero.
    int32_t readNumber() {
        const char* start = p_;
        if (*p_ == '-')
            ++p_;
        if (p_ < end_ && *p_ == '0') {
            ++p_;
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        } else {
            fail("invalid number");
        }
        bool integral = true;
        if (p_ < end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9')
                fail("invalid number");
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9')
                fail("invalid number");
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        }
        if (integral) {
            int64_t value = 0;
            auto result = std::from_chars(start, p_, value);
            if (result.ec == std::errc())
                return static_cast<int32_t>(value);
        }
        double value = 0;
        std::from_chars(start, p_, value);
        if (std::isnan(value))
            return 0;
        value = std::trunc(value);
        if (value >= double(std::numeric_limits<int32_t>::max()))
            return std::numeric_limits<int32_t>::max();
        if (value <= double(std::numeric_limits<int32_t>::min()))
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(value);
    }

    void skipValue(int depth) {
        if (depth > kMaxDepth)
            fail("nesting too deep");
        switch (peekKind()) {
        case Kind::Object:
            ++p_;
            forEachMember([&](std::string_view) { skipValue(depth + 1); });
            break;
        case Kind::Array:
            ++p_;
            forEachElement([&] { skipValue(depth + 1); });
            break;
        case Kind::String:
            readString(scratch_);
            break;
        case Kind::Number:
            readNumber();
            break;
        case Kind::Boolean:
            expectWord(*p_ == 't' ? "true" : "false");
            break;
        case Kind::Null:
            expectWord("null");
            break;
        }
    }

    // p_ just past '{'. Calls onMember(key) with p_ at the member's value.
    template <typename F> void forEachMember(F onMember) {
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return;
        }
        for (;;) {
            skipSpace();
            if (p_ == end_ || *p_ != '"')
                fail("expected a key");
            std::string key; // keys are short: no allocation
            readString(key);
            skipSpace();
            if (p_ == end_ || *p_ != ':')
                fail("expected ':'");
            ++p_;
            skipSpace();
            onMember(std::string_view(key));
            skipSpace();
            if (p_ == end_)
                fail("unexpected end of input");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                return;
            }
            fail("expected ',' or '}'");
        }
    }

    // p_ just past '['. Calls onElement() with p_ at each element.
    template <typename F> void forEachElement(F onElement) {
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return;
        }
        for (;;) {
            skipSpace();
            onElement();
            skipSpace();
            if (p_ == end_)
                fail("unexpected end of input");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                return;
            }
            fail("expected ',' or ']'");
        }
    }

    int32_t readIntField(const char* field) {
        Kind kind = peekKind();
        if (kind == Kind::Number)
            return readNumber();
        if (kind == Kind::Boolean) {
            bool value = *p_ == 't';
            expectWord(value ? "true" : "false");
            return value ? 1 : 0;
        }
        typeFail(field, "a number", kind);
    }

    void readTextField(const char* field, std::string& out) {
        Kind kind = peekKind();
        if (kind != Kind::String)
            typeFail(field, "a string", kind);
        readString(out);
        if (out.find('\xF4') != std::string::npos)
            out = fromStoredText(out);
    }

    void readPlaylists(Library& out) {
        ++p_;
        forEachElement([&] {
            Kind kind = peekKind();
            if (kind != Kind::Object)
                typeFail("playlists", "an array of objects", kind);
            ++p_;
            Playlist& playlist = out.emplace_back();
            forEachMember([&](std::string_view key) {
                if (key == "albumName") {
                    readTextField("albumName", playlist.albumName);
                } else if (key == "favoriteCount") {
                    playlist.favoriteCount = readIntField("favoriteCount");
                } else if (key == "iRadioMode") {
                    playlist.iRadioMode = readIntField("iRadioMode");
                } else if (key == "isFavorite") {
                    playlist.isFavorite = readIntField("isFavorite");
                } else if (key == "songs") {
                    playlist.songs.clear();
                    if (peekKind() == Kind::Array)
                        readSongs(playlist.songs);
                    else
                        skipValue(3);
                } else {
                    skipValue(3);
                }
            });
            playlist.songTotal = static_cast<int32_t>(playlist.songs.size());
            maybeRelease();
        });
    }

    void readSongs(std::vector<Song>& songs) {
        ++p_;
        forEachElement([&] {
            Kind kind = peekKind();
            if (kind != Kind::Object)
                typeFail("songs", "an array of objects", kind);
            ++p_;
            Song& song = songs.emplace_back();
            forEachMember([&](std::string_view key) {
                if (key == "favoriteCount")
                    song.favoriteCount = readIntField("favoriteCount");
                else if (key == "isFavorite")
                    song.isFavorite = readIntField("isFavorite");
                else if (key == "musicType")
                    song.musicType = static_cast<MusicType>(readIntField("musicType"));
                else if (key == "playCount")
                    song.playCount = readIntField("playCount");
                else if (key == "songPath")
                    readTextField("songPath", song.songPath);
                else
                    skipValue(5);
            });
            maybeRelease();
        });
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    const char* released_ = begin_;
    Consumed consumed_;
    void* context_;
    std::string scratch_;
};

// A read-only mapping of a whole file. Pages already parsed are handed back as the reader moves
// on, so a large cache never sits in memory beside the records made from it.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        StoredFile file = openStoredFile(path);
        status_ = file.status;
        error_ = file.error;
        fd_ = file.fd;
        if (fd_ < 0)
            return;
        size_ = file.size;
        if (size_ > 0) {
            void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
            if (map == MAP_FAILED) {
                status_ = ReadStatus::Refused;
                error_ = std::strerror(errno);
                ::close(fd_);
                fd_ = -1;
                return;
            }
            data_ = static_cast<const char*>(map);
            ::madvise(map, size_, MADV_SEQUENTIAL);
        }
    }
    ~MappedFile() {
        if (data_)
            ::munmap(const_cast<char*>(data_), size_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    ReadStatus status() const { return status_; }
    const std::string& error() const { return error_; }
    std::string_view text() const { return {data_ ? data_ : "", size_}; }

    static void release(void* context, std::size_t bytes) {
        auto* self = static_cast<MappedFile*>(context);
        std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        std::size_t upTo = bytes / page * page;
        if (upTo > self->releasedTo_) {
            ::madvise(const_cast<char*>(self->data_) + self->releasedTo_, upTo - self->releasedTo_,
                      MADV_DONTNEED);
            self->releasedTo_ = upTo;
        }
    }

private:
    ReadStatus status_ = ReadStatus::CannotOpen;
    std::string error_;
    int fd_ = -1;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t releasedTo_ = 0;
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

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

std::string formatLibraryCache(const Library& library) {
    std::string out;
    formatLibraryCacheInto(library, out, [](std::string&) { return true; });
    return out;
}

bool parseLibraryCache(std::string_view text, Library& out, std::string& error) {
    CacheReader reader(text);
    return parseInto(reader, out, error);
}

Library loadLibraryCache(const std::string& path) {
    Library library;
    MappedFile file(path);
    if (file.status() == ReadStatus::CannotOpen) {
        logErr("Unable to open file: " + path);
        return library;
    }
    if (!file.isOpen()) {
        reportUnreadableFile("Library cache", path, file.error());
        return library;
    }
    CacheReader reader(file.text(), &MappedFile::release, &file);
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
    // The same scheme as writeFileAtomic, streamed: the text goes to "<path>.temp" piece by
    // piece, is flushed to disk, and only then renamed over the cache.
    const std::string temp = path + ".temp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        logErr("Error: Unable to open temporary file for writing.");
        return false;
    }
    std::string buffer;
    bool ok = formatLibraryCacheInto(library, buffer, [fd](std::string& piece) {
        bool written = writeAll(fd, piece);
        piece.clear();
        return written;
    });
    ok = ok && ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        logErr("Error: Failed to write to temporary file.");
        ::unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        logErr(std::string("Error: Failed to rename temporary file to cache file. ") +
               std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    syncFolderOf(path);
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

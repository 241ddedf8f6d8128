#include "common/JsonFile.hpp"

#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "common/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tr {
namespace {

void escapeInvalidStrings(Json& value) {
    if (value.is_string()) {
        auto& s = value.get_ref<std::string&>();
        if (!isValidUtf8(s))
            s = toStoredText(s);
    } else if (value.is_object()) {
        // Keys may be invalid too: rebuild the object when one is.
        Json fixed = Json::object();
        for (auto& [key, member] : value.items()) {
            Json copy = member;
            escapeInvalidStrings(copy);
            fixed[toStoredText(key)] = std::move(copy);
        }
        value = std::move(fixed);
    } else if (value.is_array()) {
        for (auto& element : value)
            escapeInvalidStrings(element);
    }
}

std::string errnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Temporaries of earlier writes of `path` that a crash left behind. Each file has one writer, so
// after a successful rename nothing else can be writing one of them.
void removeStaleTemporaries(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".tmp-";
    std::error_code ec;
    fs::path folder = target.parent_path();
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            fs::remove(it->path(), ec);
    }
}

} // namespace

StoredFile openStoredFile(const std::string& path, std::size_t limit) {
    StoredFile file;
    // Without blocking: a FIFO in place of the file must not stop the program in open().
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.error = std::strerror(errno);
        return file;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file.status = ReadStatus::Refused;
        file.error = "not a regular file";
    } else if (std::uintmax_t(st.st_size) > limit) {
        file.status = ReadStatus::Refused;
        file.error = "larger than " + std::to_string(limit) + " bytes";
    } else {
        file.status = ReadStatus::Ok;
        file.fd = fd;
        file.size = std::size_t(st.st_size);
        return file;
    }
    ::close(fd);
    return file;
}

StoredText readStoredText(const std::string& path, std::size_t limit) {
    StoredText result;
    StoredFile file = openStoredFile(path, limit);
    result.status = file.status;
    result.error = file.error;
    if (file.status != ReadStatus::Ok)
        return result;
    try {
        // The size may change while reading: never take more than the limit.
        result.text.resize(file.size);
        std::size_t got = 0;
        for (;;) {
            if (got == result.text.size()) {
                if (got >= limit)
                    break;
                result.text.resize(std::min(limit, got + 65536));
            }
            ssize_t n = ::read(file.fd, result.text.data() + got, result.text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result.status = ReadStatus::Refused;
                result.error = std::string("read error: ") + std::strerror(errno);
                break;
            }
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        result.text.resize(got);
    } catch (const std::bad_alloc&) {
        result.status = ReadStatus::Refused;
        result.error = "out of memory";
    }
    ::close(file.fd);
    if (result.status != ReadStatus::Ok)
        result.text = std::string();
    return result;
}

JsonRead readJsonFile(const std::string& path, std::size_t limit) {
    JsonRead result;
    StoredText text = readStoredText(path, limit);
    result.status = text.status;
    result.error = std::move(text.error);
    if (!text.ok())
        return result;
    try {
        result.value = Json::parse(text.text);
        result.status = ReadStatus::Ok;
    } catch (const Json::exception& e) {
        result.status = ReadStatus::Malformed;
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        result.value = Json();
        result.status = ReadStatus::Refused;
        result.error = "out of memory";
    }
    return result;
}

std::optional<int32_t> jsonInt32(const Json& value, NumberPolicy policy) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    auto inRange = [&](auto clamped, bool fits) -> std::optional<int32_t> {
        if (!fits && policy == NumberPolicy::RejectOutOfRange)
            return std::nullopt;
        return static_cast<int32_t>(clamped);
    };
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (policy == NumberPolicy::WrapIntegers)
            return static_cast<int32_t>(static_cast<uint32_t>(u));
        return inRange(std::min<uint64_t>(u, uint64_t(hi)), u <= uint64_t(hi));
    }
    if (value.is_number_integer()) {
        const int64_t i = value.get<int64_t>();
        if (policy == NumberPolicy::WrapIntegers)
            return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i)));
        return inRange(std::clamp(i, lo, hi), i >= lo && i <= hi);
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        if (std::isnan(d))
            return policy == NumberPolicy::RejectOutOfRange ? std::nullopt
                                                            : std::optional<int32_t>(0);
        return inRange(std::clamp(d, double(lo), double(hi)), d >= double(lo) && d <= double(hi));
    }
    return std::nullopt;
}

std::string dumpJson(const Json& value) {
    try {
        return value.dump(4);
    } catch (const Json::type_error&) {
        // Invalid UTF-8 somewhere: escape it on a copy. Only the rare failing save pays for this.
        Json copy = value;
        escapeInvalidStrings(copy);
        return copy.dump(4);
    }
}

bool writeFileAtomic(const std::string& path, std::string_view content, std::string* error) {
    return streamFileAtomic(
               path, [content](const WritePiece& write) { return write(content); }, error) ==
           WriteFailure::None;
}

WriteFailure streamFileAtomic(const std::string& path,
                              const std::function<bool(const WritePiece& write)>& produce,
                              std::string* error) {
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        if (error)
            *error = errnoText("cannot create a temporary file for", path);
        return WriteFailure::Create;
    }
    fchmod(fd, 0644);
    const WritePiece write = [fd](std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::write(fd, data.data(), data.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    };
    bool ok = produce(write) && ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    WriteFailure failure = ok ? WriteFailure::None : WriteFailure::Write;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0)
        failure = WriteFailure::Rename;
    if (failure != WriteFailure::None) {
        const int cause = errno;
        if (error)
            *error = errnoText("cannot write", path);
        ::unlink(temp.c_str());
        errno = cause;
        return failure;
    }
    syncFolderOf(path);
    removeStaleTemporaries(path);
    return WriteFailure::None;
}

bool saveJsonFile(const std::string& path, const Json& value, std::string* error) {
    return writeFileAtomic(path, dumpJson(value), error);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool somethingAt(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void syncFolderOf(const std::string& path) {
    std::string folder = parentFolder(path);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool keepUnreadableCopy(const std::string& path) {
    if (!fileExists(path))
        return false;
    std::error_code ec;
    std::filesystem::copy_file(path, path + ".unreadable",
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

std::string keepCopyAndSay(const std::string& path) {
    if (!fileExists(path))
        return "";
    return keepUnreadableCopy(path) ? "; a copy is kept as " + path + ".unreadable"
                                    : "; no copy could be kept";
}

void reportUnreadableFile(const std::string& what, const std::string& path,
                          const std::string& reason) {
    logErr(what + " " + path + " cannot be read (" + reason + ")" + keepCopyAndSay(path));
}

void reportSkippedEntries(const std::string& what, const std::string& path, std::size_t skipped,
                          const std::string& firstReason) {
    logErr(what + " " + path + ": " + std::to_string(skipped) +
           (skipped == 1 ? " entry" : " entries") + " skipped (" + firstReason + ")" +
           keepCopyAndSay(path));
}

} // namespace tr

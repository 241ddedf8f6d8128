#include "common/JsonFile.hpp"

#include "common/Log.hpp"
#include "common/Text.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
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

JsonRead readJsonFile(const std::string& path) {
    JsonRead result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.status = ReadStatus::CannotOpen;
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        result.value = Json::parse(text.str());
        result.status = ReadStatus::Ok;
    } catch (const Json::exception& e) {
        result.status = ReadStatus::Malformed;
        result.error = e.what();
    }
    return result;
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
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        if (error)
            *error = errnoText("cannot create a temporary file for", path);
        return false;
    }
    fchmod(fd, 0644);
    const char* data = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && ::fdatasync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        if (error)
            *error = errnoText("cannot write", path);
        ::unlink(temp.c_str());
        return false;
    }
    removeStaleTemporaries(path);
    return true;
}

bool saveJsonFile(const std::string& path, const Json& value, std::string* error) {
    return writeFileAtomic(path, dumpJson(value), error);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool keepUnreadableCopy(const std::string& path) {
    std::error_code ec;
    std::filesystem::copy_file(path, path + ".unreadable",
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

void reportUnreadableFile(const std::string& what, const std::string& path,
                          const std::string& reason) {
    const bool kept = keepUnreadableCopy(path);
    logErr(what + " " + path + " cannot be read (" + reason + ")" +
           (kept ? "; a copy is kept as " + path + ".unreadable" : "; no copy could be kept"));
}

} // namespace tr

#pragma once
// The one way stored files are read and written.
//
// Writing: pretty-printed with an indent of 4 spaces, object keys in ascending byte order, UTF-8
// text, no trailing newline. The text goes to a temporary file in the same folder, is flushed to
// disk and renamed over the old file, so a crash at any moment leaves either the old or the new
// file, never a truncated one. Strings that are not valid UTF-8 are escaped (see Text.hpp) rather
// than failing the save.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tr {

using Json = nlohmann::json;

enum class ReadStatus { Ok, CannotOpen, Malformed };

struct JsonRead {
    ReadStatus status = ReadStatus::CannotOpen;
    Json value;
    std::string error; // parser message when Malformed
    bool ok() const { return status == ReadStatus::Ok; }
};

JsonRead readJsonFile(const std::string& path);

// The stored text form of a value.
std::string dumpJson(const Json& value);

// Writes `content` to `path` through a temporary file and a rename. False (and `error` filled)
// when the folder cannot be written; the old file is then untouched.
bool writeFileAtomic(const std::string& path, std::string_view content,
                     std::string* error = nullptr);

bool saveJsonFile(const std::string& path, const Json& value, std::string* error = nullptr);

bool fileExists(const std::string& path);

// A stored file that exists but cannot be read (not JSON, wrong shape) is replaced at the next
// save by what the program falls back to. So that the user's data is never lost that way, this
// copies it to "<path>.unreadable" (replacing an older copy) and writes the one diagnostic line
// "<what> <path> cannot be read (<reason>); a copy is kept as <path>.unreadable".
void reportUnreadableFile(const std::string& what, const std::string& path,
                          const std::string& reason);
// The copy alone, for readers whose diagnostic line is fixed; false when it could not be made.
bool keepUnreadableCopy(const std::string& path);

} // namespace tr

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

} // namespace tr

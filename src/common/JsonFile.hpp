#pragma once
// The one way stored files are read and written.
//
// Reading: a stored file is opened without blocking and taken only when it is a regular file (after
// following links) no larger than a limit well above anything the player writes; a FIFO, a device
// or a folder in its place is refused, and so is a file that does not fit in memory. None of
// these ends the program or waits.
//
// Writing: pretty-printed with an indent of 4 spaces, object keys in ascending byte order, UTF-8
// text, no trailing newline. The text goes to a temporary file in the same folder, is flushed to
// disk and renamed over the old file, and the folder is flushed too, so a crash or a power loss
// at any moment leaves either the old or the new file, never a truncated one. Strings that are not
// valid UTF-8 are escaped (see Text.hpp) rather than failing the save.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tr {

using Json = nlohmann::json;

// CannotOpen: nothing readable at the path (missing, no permission). Refused: something is there
// but it is no stored file (not a regular file, too large, out of memory, a read error).
// Malformed: the text is not JSON.
enum class ReadStatus { Ok, CannotOpen, Refused, Malformed };

// The largest stored file read: far above the few megabytes a large library's files take.
inline constexpr std::size_t kStoredFileLimit = std::size_t(1) << 30;

// An open stored file: a descriptor of a regular file and its size. Refused and CannotOpen leave
// fd at -1 and `error` saying why.
struct StoredFile {
    ReadStatus status = ReadStatus::CannotOpen;
    int fd = -1;
    std::size_t size = 0;
    std::string error;
};
// The caller closes `fd`.
StoredFile openStoredFile(const std::string& path, std::size_t limit = kStoredFileLimit);

struct StoredText {
    ReadStatus status = ReadStatus::CannotOpen;
    std::string text;
    std::string error;
    bool ok() const { return status == ReadStatus::Ok; }
};
StoredText readStoredText(const std::string& path, std::size_t limit = kStoredFileLimit);

struct JsonRead {
    ReadStatus status = ReadStatus::CannotOpen;
    Json value;
    std::string error; // why, when Refused or Malformed
    bool ok() const { return status == ReadStatus::Ok; }
};

JsonRead readJsonFile(const std::string& path, std::size_t limit = kStoredFileLimit);

// How a stored number becomes a 32-bit integer. Fractions are always truncated toward zero.
enum class NumberPolicy {
    RejectOutOfRange, // a number outside the 32-bit range is no value
    Saturate,         // clamped to the 32-bit range
    WrapIntegers,     // an integer keeps its low 32 bits; a fraction is clamped
};
// `value` as a 32-bit integer under `policy`; nothing for what is no number (booleans and
// strings included) and, with RejectOutOfRange, for a number out of range.
std::optional<int32_t> jsonInt32(const Json& value, NumberPolicy policy);

// The stored text form of a value.
std::string dumpJson(const Json& value);

// Writes `content` to `path` through a temporary file and a rename. False (and `error` filled)
// when the folder cannot be written; the old file is then untouched.
bool writeFileAtomic(const std::string& path, std::string_view content,
                     std::string* error = nullptr);

bool saveJsonFile(const std::string& path, const Json& value, std::string* error = nullptr);

// The streaming form of writeFileAtomic, for a text too large to build in one piece: `produce`
// hands the text to `write` piece by piece, in order, and returns false to give up (as it
// must when `write` returns false). Says which step failed; errno still holds that step's
// error, and the temporary file is gone.
enum class WriteFailure { None, Create, Write, Rename };
using WritePiece = std::function<bool(std::string_view piece)>;
WriteFailure streamFileAtomic(const std::string& path,
                              const std::function<bool(const WritePiece& write)>& produce,
                              std::string* error = nullptr);

// A regular file (after following links) is at `path`.
bool fileExists(const std::string& path);
// Anything is at `path`: a file, a folder, a FIFO, a link (even a dangling one).
bool somethingAt(const std::string& path);

// Flushes the folder holding `path` to disk, so that a rename into it survives a power loss.
void syncFolderOf(const std::string& path);

// A stored file that exists but cannot be used (not JSON, wrong shape, entries skipped) may be
// replaced at the next save by what the program falls back to. So that the user's data is never
// lost that way, this copies a regular file to "<path>.unreadable" (replacing an older copy) and
// writes the one diagnostic line "<what> <path> cannot be read (<reason>); a copy is kept as
// <path>.unreadable". Something that is not a regular file is not copied; its line says why.
void reportUnreadableFile(const std::string& what, const std::string& path,
                          const std::string& reason);
// For a list file of which `skipped` entries held values of the wrong type and were left out:
// "<what> <path>: <skipped> entries skipped (<firstReason>); a copy is kept as ...".
void reportSkippedEntries(const std::string& what, const std::string& path, std::size_t skipped,
                          const std::string& firstReason);
// The copy alone; false when it could not be made (or the path holds no regular file).
bool keepUnreadableCopy(const std::string& path);
// The line's ending: "; a copy is kept as <path>.unreadable" after making the copy, or why not.
std::string keepCopyAndSay(const std::string& path);

} // namespace tr

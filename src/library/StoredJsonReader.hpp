#pragma once
// Reading the library's large stored files (the library cache, the play counts) with simdjson's
// On-Demand parser: the text is indexed once at memory speed and the records are filled straight
// from it, without a document in memory. Shared here: the integer rule of the stored files, the
// type names of the diagnostics, and the padding the parser needs after the text.

#include "common/JsonFile.hpp"

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tr {

// A value of the wrong type where a record field was expected; `what` is the diagnostic.
struct StoredValueError {
    std::string what;
};

// "object", "array", "string", "number", "boolean", "null".
const char* jsonTypeName(simdjson::ondemand::json_type type);

// An integer field: integers take the field's 32 bits as a plain conversion would, other numbers
// are truncated toward zero and clamped, booleans are 1 and 0. Anything else throws
// StoredValueError ("\"<field>\" must be a number, but is <type>"); a malformed number throws
// simdjson's error.
int32_t readStoredInt(simdjson::ondemand::value value, const char* field);

// A string value's text. One without escapes is viewed in the input itself (the parser's first
// pass has checked its UTF-8 and its characters), so the long paths of a large file are not
// copied into the parser's own buffer; one with escapes is unescaped there. The caller has
// checked that the value is a string.
std::string_view readJsonText(simdjson::ondemand::value value);

// Reads a value the caller has no use for to its end, so that a damaged literal, number or string
// in it is reported as anywhere else (the parser's first pass checks only the structure, the
// UTF-8 and the strings' bounds). Throws simdjson's error, also for values nested more than
// kMaxJsonDepth deep (the On-Demand parser sets no limit of its own; the stack does).
inline constexpr int kMaxJsonDepth = 512;
void checkJsonValue(simdjson::ondemand::value value, int depth = 1);

// `text` past a byte order mark, with the zeroed padding simdjson reads past the end: viewed in
// place when `capacity` (the bytes readable from text.data(), 0 when unknown) leaves room for
// it, else copied.
class PaddedJson {
public:
    PaddedJson(std::string_view text, std::size_t capacity);
    simdjson::padded_string_view view() const { return view_; }

private:
    simdjson::padded_string copy_;
    simdjson::padded_string_view view_;
};

// A read-only mapping of a whole stored file, followed by the zeroed padding the parser reads
// past the end. Pages already parsed can be handed back as a reader moves on, so a large file
// never sits in memory whole beside the records made from it.
class MappedJsonFile {
public:
    explicit MappedJsonFile(const std::string& path);
    ~MappedJsonFile();
    MappedJsonFile(const MappedJsonFile&) = delete;
    MappedJsonFile& operator=(const MappedJsonFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    ReadStatus status() const { return status_; }
    const std::string& error() const { return error_; }
    std::string_view text() const { return {data_ ? data_ : "", size_}; }
    // The bytes readable from text().data(), the padding included.
    std::size_t capacity() const { return span_; }

    // Gives back the whole pages within bytes [from, to) (a reader's progress callback; `context`
    // is the file). Read again, they come back from the file.
    static void release(void* context, std::size_t from, std::size_t to);

private:
    ReadStatus status_ = ReadStatus::CannotOpen;
    std::string error_;
    int fd_ = -1;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t span_ = 0;
};

// The bytes past a UTF-8 byte order mark.
std::string_view withoutByteOrderMark(std::string_view text);

// The whole text was read: nothing follows the root value.
bool atEnd(simdjson::ondemand::document& document);

// "<simdjson's message> at byte <n>", the byte being where the parser stood when it is known.
std::string describeJsonError(simdjson::error_code code, const char* begin, const char* at);

} // namespace tr

#pragma once
// Reading the library's large stored files (the library cache, the play counts) with simdjson's
// On-Demand parser: the text is indexed once at memory speed and the records are filled straight
// from it, without a document in memory. Shared here: the integer rule of the stored files, the
// type names of the diagnostics, and the padding the parser needs after the text.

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

// Reads a value the caller has no use for to its end, so that a damaged literal, number or string
// in it is reported as anywhere else (the parser's first pass checks only the structure, the
// UTF-8 and the strings' bounds). Throws simdjson's error.
void checkJsonValue(simdjson::ondemand::value value);

// `text` with the zeroed padding simdjson reads past the end: viewed in place when `capacity`
// (the bytes readable from text.data()) leaves room for it, else copied.
class PaddedJson {
public:
    PaddedJson(std::string_view text, std::size_t capacity);
    simdjson::padded_string_view view() const { return view_; }

private:
    simdjson::padded_string copy_;
    simdjson::padded_string_view view_;
};

// The bytes past a UTF-8 byte order mark.
std::string_view withoutByteOrderMark(std::string_view text);

// The whole text was read: nothing follows the root value.
bool atEnd(simdjson::ondemand::document& document);

// "<simdjson's message> at byte <n>", the byte being where the parser stood when it is known.
std::string describeJsonError(simdjson::error_code code, const char* begin, const char* at);

} // namespace tr

#pragma once
// Pieces of the stored JSON text form for the library's large files, which are written without
// building a document first. The output matches dumpJson byte for byte.

#include <string>
#include <string_view>

namespace tr {

// A JSON string; bytes that are not valid UTF-8 are escaped as toStoredText does.
void appendJsonString(std::string& out, std::string_view bytes);
void appendInt(std::string& out, int32_t value);

} // namespace tr

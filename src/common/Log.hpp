#pragma once
// Diagnostics: one line at a time on standard output (progress, success) or standard error
// (failures). Lines are written whole and flushed, so lines from several threads never mix.
// Thread-safe.

#include <functional>
#include <string_view>

namespace tr {

void logOut(std::string_view line);
void logErr(std::string_view line);

// Tests capture the lines instead of printing them. Pass an empty function to restore printing.
// The sink receives (isError, line).
using LogSink = std::function<void(bool, std::string_view)>;
void setLogSink(LogSink sink);

} // namespace tr

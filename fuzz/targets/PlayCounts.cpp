// The play-count reader (simdjson On-Demand over a padded copy of the text): any text is read or
// refused, with a diagnostic, without a fault; a byte order mark in front changes nothing.

#include "library/PlayCounts.hpp"
#include "FuzzSupport.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tr::PlayCountTable table;
    std::string error;
    const bool ok = tr::parsePlayCounts(text, table, error);
    FUZZ_CHECK(ok || !error.empty());
    if (text.starts_with("\xEF\xBB\xBF"))
        return 0;
    tr::PlayCountTable marked;
    std::string markedError;
    FUZZ_CHECK(tr::parsePlayCounts("\xEF\xBB\xBF" + std::string(text), marked, markedError) == ok);
    FUZZ_CHECK(marked.size() == table.size());
    return 0;
}

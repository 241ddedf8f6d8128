// The library cache reader (simdjson On-Demand): any text is read or refused without a fault,
// whatever it reads is written back to a text that reads to the same library, and a byte order
// mark in front changes nothing.

#include "library/LibraryCache.hpp"
#include "FuzzSupport.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tr::Library library;
    std::string error;
    const bool ok = tr::parseLibraryCache(text, library, error);
    if (!text.starts_with("\xEF\xBB\xBF")) {
        tr::Library marked;
        std::string markedError;
        FUZZ_CHECK(tr::parseLibraryCache("\xEF\xBB\xBF" + std::string(text), marked, markedError) ==
                   ok);
        FUZZ_CHECK(tr::formatLibraryCache(marked) == tr::formatLibraryCache(library));
    }
    if (!ok)
        return 0;
    const std::string stored = tr::formatLibraryCache(library);
    tr::Library again;
    FUZZ_CHECK(tr::parseLibraryCache(stored, again, error));
    FUZZ_CHECK(tr::formatLibraryCache(again) == stored);
    return 0;
}

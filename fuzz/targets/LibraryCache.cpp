// The library cache reader: any text is read or refused without a fault, and whatever it reads
// is written back to a text that reads to the same library.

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
    if (!tr::parseLibraryCache(text, library, error))
        return 0;
    const std::string stored = tr::formatLibraryCache(library);
    tr::Library again;
    FUZZ_CHECK(tr::parseLibraryCache(stored, again, error));
    FUZZ_CHECK(tr::formatLibraryCache(again) == stored);
    return 0;
}

// The play-count reader: any text is read or refused, with a diagnostic, without a fault.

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
    return 0;
}

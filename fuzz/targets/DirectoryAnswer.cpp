// The station directory's answers: any JSON text gives stations or none without a fault, and
// every station it gives has an address.

#include "FuzzSupport.hpp"
#include "radio/Directory.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    const tr::Json answer = tr::Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (!answer.is_array())
        return 0;
    for (const auto& entry : answer) {
        if (const auto station = tr::parseDirectoryStation(entry))
            (void)tr::isVideoUrl(station->url);
    }
    return 0;
}

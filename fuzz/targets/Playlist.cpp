// The .pls and .m3u playlist readers: any text gives a list of addresses without a fault, and
// no address is empty or holds a line break.

#include "radio/Playlist.hpp"
#include "FuzzSupport.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

void checkAddresses(const std::vector<std::string>& addresses) {
    for (const auto& address : addresses) {
        FUZZ_CHECK(!address.empty());
        FUZZ_CHECK(address.find('\n') == std::string::npos);
        FUZZ_CHECK(address.find('\r') == std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkAddresses(tr::parsePlsPlaylist(text));
    checkAddresses(tr::parseM3uPlaylist(text));
    return 0;
}

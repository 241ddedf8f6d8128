// The BMP reader: any bytes are read or refused without a fault, and a picture it reads has as
// many pixels as its sides say.

#include "display/Bitmap.hpp"
#include "FuzzSupport.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    tr::Bitmap bitmap;
    if (!tr::decodeBmp(bytes, bitmap))
        return 0;
    FUZZ_CHECK(bitmap.width > 0 && bitmap.height > 0);
    FUZZ_CHECK(bitmap.width <= 8192 && bitmap.height <= 8192);
    FUZZ_CHECK(bitmap.pixels.size() == std::size_t(bitmap.width) * std::size_t(bitmap.height));
    return 0;
}

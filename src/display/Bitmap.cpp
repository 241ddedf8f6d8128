#include "display/Bitmap.hpp"

#include <atomic>
#include <fstream>
#include <iterator>

namespace tr {
namespace {

constexpr int kMaxSide = 8192;

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}
void put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& b, uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
}

uint64_t nextSerial() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

} // namespace

bool decodeBmp(const std::string& b, Bitmap& out) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    const uint32_t dataOffset = le32(b, 10);
    const uint32_t headerSize = le32(b, 14);
    if (headerSize < 40 || 14 + static_cast<size_t>(headerSize) > b.size())
        return false;
    const int32_t width = static_cast<int32_t>(le32(b, 18));
    const int32_t rawHeight = static_cast<int32_t>(le32(b, 22));
    const uint16_t bpp = le16(b, 28);
    const uint32_t compression = le32(b, 30);
    uint32_t paletteCount = le32(b, 46);
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // BI_RGB, or BI_BITFIELDS for 32-bit files in the usual BGRA layout.
    if (!(compression == 0 || (compression == 3 && bpp == 32)))
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return false;

    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        if (paletteCount == 0 || paletteCount > (1u << bpp))
            paletteCount = 1u << bpp;
        const size_t at = 14 + headerSize;
        if (at + 4 * static_cast<size_t>(paletteCount) > b.size())
            return false;
        for (uint32_t i = 0; i < paletteCount; ++i) {
            uint32_t bgr = le32(b, at + 4 * i) & 0xFFFFFF;
            palette.push_back(0xFF000000u | bgr);
        }
    }
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    if (dataOffset > b.size() || stride * static_cast<size_t>(height) > b.size() - dataOffset)
        return false;

    Bitmap bm;
    bm.width = width;
    bm.height = static_cast<int>(height);
    bm.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < bm.height; ++y) {
        const size_t row =
            dataOffset + stride * static_cast<size_t>(topDown ? y : bm.height - 1 - y);
        uint32_t* dst = &bm.pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
        for (int x = 0; x < width; ++x) {
            uint32_t px = 0;
            if (bpp == 24 || bpp == 32) {
                const size_t p = row + static_cast<size_t>(x) * (bpp / 8);
                px = 0xFF000000u | static_cast<uint32_t>(static_cast<uint8_t>(b[p + 2])) << 16 |
                     static_cast<uint32_t>(static_cast<uint8_t>(b[p + 1])) << 8 |
                     static_cast<uint8_t>(b[p]);
            } else {
                const size_t bit = static_cast<size_t>(x) * bpp;
                const uint8_t byte = static_cast<uint8_t>(b[row + bit / 8]);
                const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
                const uint32_t index = (byte >> shift) & ((1u << bpp) - 1);
                px = index < palette.size() ? palette[index] : 0xFF000000u;
            }
            dst[x] = px;
        }
    }
    bm.serial = nextSerial();
    out = std::move(bm);
    return true;
}

bool loadBmpFile(const std::string& path, Bitmap& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodeBmp(bytes, out);
}

std::string encodeBmp24(const Bitmap& bm) {
    const uint32_t stride = ((static_cast<uint32_t>(bm.width) * 24 + 31) / 32) * 4;
    const uint32_t dataSize = stride * static_cast<uint32_t>(bm.height);
    std::string b;
    b.reserve(54 + dataSize);
    b += "BM";
    put32(b, 54 + dataSize);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, static_cast<uint32_t>(bm.width));
    put32(b, static_cast<uint32_t>(bm.height));
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, dataSize);
    put32(b, 2835); // 72 dpi
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (int y = bm.height - 1; y >= 0; --y) {
        for (int x = 0; x < bm.width; ++x) {
            uint32_t px = bm.pixels[static_cast<size_t>(y) * static_cast<size_t>(bm.width) +
                                    static_cast<size_t>(x)];
            b += static_cast<char>(px & 0xFF);
            b += static_cast<char>((px >> 8) & 0xFF);
            b += static_cast<char>((px >> 16) & 0xFF);
        }
        for (uint32_t pad = static_cast<uint32_t>(bm.width) * 3; pad < stride; ++pad)
            b += '\0';
    }
    return b;
}

} // namespace tr

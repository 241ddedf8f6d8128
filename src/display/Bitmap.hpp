#pragma once
// Uncompressed Windows bitmaps (.bmp): read for the panel's textures, written by the texture
// generator. Pixels are kept as 0xAARRGGBB, top row first.

#include <cstdint>
#include <string>
#include <vector>

namespace tr {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // width * height, row by row from the top
    // Unique per loaded bitmap, so that a drawing backend can cache its own copy.
    uint64_t serial = 0;

    bool empty() const { return width <= 0 || height <= 0; }
};

// Reads a 1, 4, 8, 24 or 32 bits-per-pixel uncompressed bitmap (bottom-up or top-down).
// False for anything else, a cut file, or a side above 8192 pixels.
bool decodeBmp(const std::string& bytes, Bitmap& out);
bool loadBmpFile(const std::string& path, Bitmap& out);

// A 24-bit bottom-up bitmap of `bitmap` (alpha dropped).
std::string encodeBmp24(const Bitmap& bitmap);

} // namespace tr

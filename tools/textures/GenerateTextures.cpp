// Generates the player's textures: seamless 128 x 128 tiles drawn from our own noise, written
// as 24-bit .bmp files. Usage: generate-textures <output folder>
//
// Every value comes from an integer hash, so the output is the same on every machine.

#include "display/Bitmap.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int kSize = 128;
constexpr double kPi = 3.14159265358979323846;

uint32_t hash3(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
                 seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x85ebca6bu;
    h ^= h >> 16;
    return h;
}

double unit(int x, int y, uint32_t seed) {
    return (hash3(x, y, seed) & 0xFFFFFF) / 16777215.0;
}

int wrap(int v, int period) {
    return ((v % period) + period) % period;
}

// Value noise on a lattice of `period` cells across the tile, so it wraps seamlessly.
double valueNoise(double u, double v, int period, uint32_t seed) {
    const double x = u * period, y = v * period;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    auto at = [&](int i, int j) { return unit(wrap(i, period), wrap(j, period), seed); };
    const double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    const double sx = smooth(fx), sy = smooth(fy);
    return (a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy;
}

double fbm(double u, double v, int basePeriod, int octaves, uint32_t seed) {
    double sum = 0, amp = 0.5, norm = 0;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(u, v, period, seed + static_cast<uint32_t>(o) * 101u);
        norm += amp;
        amp *= 0.5;
        period *= 2;
    }
    return sum / norm;
}

// Cellular noise on a wrapping grid: the second-nearest feature distance minus the nearest,
// which is 0 on the borders between cells.
double cellular(double u, double v, int cells, uint32_t seed) {
    const double x = u * cells, y = v * cells;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    double best = 9, second = 9;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int gx = cx + i, gy = cy + j;
            const double px = gx + unit(wrap(gx, cells), wrap(gy, cells), seed);
            const double py = gy + unit(wrap(gx, cells), wrap(gy, cells), seed + 7);
            const double d = std::hypot(px - x, py - y);
            if (d < best) {
                second = best;
                best = d;
            } else if (d < second) {
                second = d;
            }
        }
    return second - best;
}

uint32_t rgb(double r, double g, double b) {
    auto c = [](double v) {
        return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
    };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

using Shader = std::function<uint32_t(double u, double v, int x, int y)>;

tr::Bitmap render(const Shader& shade) {
    tr::Bitmap bm;
    bm.width = bm.height = kSize;
    bm.pixels.resize(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            bm.pixels[static_cast<size_t>(y * kSize + x)] =
                shade((x + 0.5) / kSize, (y + 0.5) / kSize, x, y);
    return bm;
}

uint32_t leather(double u, double v, int, int) {
    const double cells = cellular(u, v, 16, 11);
    const double grain = fbm(u, v, 8, 4, 12);
    const double crease = std::clamp(cells * 4.0, 0.0, 1.0); // dark seams between the pebbles
    const double l = 0.55 + 0.35 * crease + 0.25 * (grain - 0.5);
    return rgb(139 * l, 69 * l, 19 * l + 6);
}

uint32_t lcd(double, double, int x, int y) {
    // A fine grid of pixel cells with a faint sheen: mid tones, so the display colour shows.
    const bool gapX = x % 4 == 3, gapY = y % 4 == 3;
    double l = gapX || gapY ? 0.55 : 0.85;
    l += 0.06 * (unit(x / 4, y / 4, 21) - 0.5);
    return rgb(200 * l, 212 * l, 196 * l);
}

uint32_t wood(double u, double v, int, int) {
    const double warp = fbm(u, v, 4, 4, 31);
    const double rings = 0.5 + 0.5 * std::sin(2 * kPi * (6 * v + 2.0 * warp));
    const double fibre = fbm(u, v * 0.125, 32, 3, 32);
    const double l = 0.62 + 0.22 * rings + 0.18 * (fibre - 0.5);
    return rgb(150 * l, 98 * l, 52 * l);
}

uint32_t cement(double u, double v, int x, int y) {
    const double base = fbm(u, v, 4, 5, 41);
    const double speck = unit(x, y, 42);
    double l = 0.70 + 0.22 * (base - 0.5);
    if (speck > 0.97)
        l -= 0.18;
    else if (speck < 0.03)
        l += 0.10;
    return rgb(168 * l + 12, 166 * l + 12, 160 * l + 12);
}

uint32_t brushedMetal(double u, double v, int, int y) {
    const double streak = fbm(u * 0.03125, v, 64, 2, 51); // along x the lattice hardly changes
    const double fine = unit(0, y, 52);
    const double l = 0.70 + 0.16 * (streak - 0.5) + 0.08 * (fine - 0.5);
    return rgb(200 * l, 202 * l, 206 * l);
}

uint32_t carbonFiber(double, double, int x, int y) {
    // A 2 x 2 twill: bundles of 8 pixels, alternately horizontal and vertical.
    const int bx = x / 8, by = y / 8;
    const bool horizontal = ((bx + by) / 2) % 2 == 0;
    const double along = horizontal ? (x % 8) / 7.0 : (y % 8) / 7.0;
    const double across = horizontal ? (y % 8) / 7.0 : (x % 8) / 7.0;
    const double sheen = 0.5 + 0.5 * std::sin(kPi * across);
    const double l = 0.20 + 0.30 * sheen * (0.8 + 0.2 * along);
    return rgb(110 * l + 18, 110 * l + 18, 116 * l + 20);
}

uint32_t denim(double u, double v, int x, int y) {
    const bool weft = (x + y) % 4 < 2;
    const double noise = fbm(u, v, 16, 3, 61);
    const double l = (weft ? 0.75 : 0.95) + 0.2 * (noise - 0.5);
    return rgb(60 * l, 86 * l, 140 * l);
}

uint32_t marble(double u, double v, int, int) {
    const double n = fbm(u, v, 4, 5, 71);
    const double vein = std::pow(std::abs(std::sin(2 * kPi * (u + v + 1.8 * n))), 0.35);
    const double l = 0.72 + 0.26 * vein;
    return rgb(232 * l, 228 * l, 222 * l);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate-textures <output folder>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const std::pair<const char*, Shader> textures[] = {
        {"Leather", leather},
        {"LCD", lcd},
        {"wood", wood},
        {"cement", cement},
        {"Brushed Metal", brushedMetal},
        {"CarbonFiber", carbonFiber},
        {"Denim", denim},
        {"Marble", marble},
    };
    for (const auto& [name, shade] : textures) {
        const std::string bytes = tr::encodeBmp24(render(shade));
        std::ofstream f(out / (std::string(name) + ".bmp"), std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!f) {
            std::fprintf(stderr, "cannot write %s.bmp\n", name);
            return 1;
        }
    }
    return 0;
}

#pragma once
// The 500 x 155 design grid. Every drawn position is given in design units; a horizontal value
// is drawn at x * scaleX, a vertical one at y * scaleY, each truncated to an integer. Font and
// glyph sizes follow scaleMin, the smaller of the two.

namespace tr {

inline constexpr int kDesignWidth = 500;
inline constexpr int kDesignHeight = 155;

// A rectangle in pixels: (x, y, width, height).
struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool empty() const { return w <= 0 || h <= 0; }
    bool contains(int px, int py) const {
        return !empty() && px >= x && py >= y && px < x + w && py < y + h;
    }
    bool operator==(const PixelRect&) const = default;
};

struct Scale {
    float x = 1.0f;
    float y = 1.0f;

    static Scale forClient(int width, int height) {
        return Scale{static_cast<float>(width) / kDesignWidth,
                     static_cast<float>(height) / kDesignHeight};
    }
    float min() const { return x < y ? x : y; }
    int px(float designX) const { return static_cast<int>(designX * x); }
    int py(float designY) const { return static_cast<int>(designY * y); }
    // A font or glyph size of `size` design points, in pixels.
    int font(float size) const { return static_cast<int>(size * min()); }
    PixelRect rect(float dx, float dy, float dw, float dh) const {
        return PixelRect{px(dx), py(dy), px(dw), py(dh)};
    }
};

} // namespace tr

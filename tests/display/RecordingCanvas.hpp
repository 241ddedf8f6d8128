#pragma once
// A canvas that records what is drawn. Text is measured as half its pixel height per byte, so
// layouts are exact and independent of the installed fonts.

#include "display/Bitmap.hpp"
#include "display/Canvas.hpp"

#include <string>
#include <vector>

namespace tr::test {

class RecordingCanvas final : public Canvas {
public:
    struct Text {
        PixelRect rect;
        std::string text;
        FontSpec font;
        Rgb color;
        int flags;
    };
    struct Tile {
        PixelRect rect;
        int alpha;
    };

    RecordingCanvas(int w, int h) : w_(w), h_(h) {}
    int width() const override { return w_; }
    int height() const override { return h_; }
    void fillBackground(Rgb color, const Bitmap* texture, int alpha) override {
        backgroundColor = color;
        if (texture && !texture->empty() && alpha > 0)
            backgroundTiles.push_back(alpha);
    }
    void fillRect(PixelRect, Rgb) override {}
    void strokeRect(PixelRect, Rgb, int) override {}
    void roundedRect(PixelRect r, float, Rgb, Rgb, float) override { panels.push_back(r); }
    void tileTexture(PixelRect r, float, const Bitmap&, int alpha) override {
        tiles.push_back({r, alpha});
    }
    void fillEllipse(PixelRect, Rgb) override {}
    void polyline(const std::vector<PointF>&, Rgb, float) override {}
    void fillPolygon(const std::vector<PointF>&, Rgb) override {}
    void drawText(PixelRect r, std::string_view text, FontSpec font, Rgb color,
                  int flags) override {
        texts.push_back({r, std::string(text), font, color, flags});
    }
    int textWidth(std::string_view text, FontSpec font) override {
        return static_cast<int>(text.size()) * font.pixelHeight / 2;
    }

    const Text* findText(const std::string& text) const {
        for (const Text& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }

    Rgb backgroundColor;
    std::vector<int> backgroundTiles;
    std::vector<PixelRect> panels;
    std::vector<Tile> tiles;
    std::vector<Text> texts;

private:
    int w_, h_;
};

} // namespace tr::test

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "display/Bitmap.hpp"
#include "display/Colors.hpp"
#include "display/Glyphs.hpp"
#include "display/Lifecycle.hpp"
#include "display/Textures.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;

Bitmap checker(int w, int h) {
    Bitmap bm;
    bm.width = w;
    bm.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bm.pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 40) << 16 |
                                static_cast<uint32_t>(y * 30) << 8 | 0x11u);
    return bm;
}

void writeBmp(const fs::path& path, const Bitmap& bm) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << encodeBmp24(bm);
}

TEST(Bitmap, RoundTripsAndRejectsCutOrForeignFiles) {
    Bitmap in = checker(5, 3); // odd width: rows are padded
    Bitmap out;
    std::string bytes = encodeBmp24(in);
    ASSERT_TRUE(decodeBmp(bytes, out));
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.height, 3);
    EXPECT_EQ(out.pixels, in.pixels);
    EXPECT_NE(out.serial, 0u);

    EXPECT_FALSE(decodeBmp(bytes.substr(0, bytes.size() - 4), out));
    EXPECT_FALSE(
        decodeBmp("GIF89a not a bitmap at all, just text padding the header out....", out));
    std::string huge = bytes;
    huge[18] = 0x00;
    huge[19] = 0x40; // 16384 pixels wide
    EXPECT_FALSE(decodeBmp(huge, out));
}

TEST(Textures, SelectLoadsListedNamesOnly) {
    test::TempDir dir;
    writeBmp(dir.path() / "textures" / "Leather.bmp", checker(4, 4));
    writeBmp(dir.path() / "textures" / "LCD.bmp", checker(2, 6));
    dir.write("textures/Broken.bmp", "BM but nothing more");
    dir.write("textures/notes.txt", "not a texture");
    RecordingUi ui;
    App app(ui, dir.str(), 1u);

    loadDefaultTextures(app);
    ASSERT_EQ(app.display.textureList.size(), 2u);
    EXPECT_EQ(app.display.textureList[0].name, "LCD");
    EXPECT_EQ(app.display.textureList[0].height, 6);
    EXPECT_EQ(app.display.backgroundTexture.width, 4);
    EXPECT_EQ(app.display.displayTexture.width, 2);
    EXPECT_EQ(app.settings.currentBkTextureName, "Leather");

    // An unknown name (the lookup is case-sensitive) empties the slot without a message.
    app.settings.currentBkTextureName = "leather";
    app.settings.currentLCDTextureName = "Velvet";
    selectSettingsTextures(app);
    EXPECT_TRUE(app.display.backgroundTexture.empty());
    EXPECT_TRUE(app.display.displayTexture.empty());
    EXPECT_EQ(app.settings.currentBkTextureName, "leather");
    EXPECT_TRUE(ui.messages().empty());

    // A listed texture that no longer loads reports it and leaves the slot empty.
    fs::remove(dir.path() / "textures" / "LCD.bmp");
    selectTexture(app, "LCD", TextureSlot::Display);
    EXPECT_TRUE(app.display.displayTexture.empty());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Error");
    EXPECT_EQ(ui.messages()[0].text, "Failed to load LCD.bmp");

    releaseTextures(app);
    EXPECT_TRUE(app.display.backgroundTexture.empty());
}

TEST(Colors, SchemesCopyIntoTheNineSettings) {
    MusicSettings s;
    applyColorScheme(s, 17); // "Royal Velvet"
    EXPECT_EQ(colorSchemes()[17].name, std::string("Royal Velvet"));
    EXPECT_EQ((std::array{s.bkGrR, s.bkGrG, s.bkGrB}), (std::array{103, 1, 1}));
    EXPECT_EQ((std::array{s.songR, s.songG, s.songB}), (std::array{128, 0, 128}));
    EXPECT_EQ((std::array{s.textR, s.textG, s.textB}), (std::array{255, 215, 0}));
    MusicSettings before = s;
    applyColorScheme(s, 18);
    EXPECT_EQ(s, before);
    ColorRoles roles = colorRoles(s);
    EXPECT_EQ(roles.display, (Rgb{128, 0, 128}));
}

TEST(Colors, PaletteFileIsWrittenOnlyWhenMissing) {
    test::TempDir dir;
    RecordingUi ui;
    App app(ui, dir.str(), 1u);
    app.paths.dataFolder = dir.str();
    saveColorsIfMissing(app);
    JsonRead read = readJsonFile((dir.path() / "colors.json").string());
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.value.size(), 29u);
    EXPECT_EQ(read.value[15],
              (Json{{"name", "Brushed Steel"}, {"r", 192}, {"g", 192}, {"b", 192}}));
    EXPECT_EQ(read.value[28]["name"], "Indigo");
    EXPECT_NE(test::readFile(dir.path() / "colors.json").find("\n    {\n        \"b\": 0,"),
              std::string::npos);

    dir.write("colors.json", "mine");
    saveColorsIfMissing(app);
    EXPECT_EQ(test::readFile(dir.path() / "colors.json"), "mine");
}

TEST(Glyphs, TableCodes) {
    EXPECT_EQ(glyphText(0), "\u23EF");
    EXPECT_EQ(glyphText(4), "\u23ED\u23ED");
    EXPECT_EQ(glyphText(15), "\U0001F4FB\U0001F4F6");
    EXPECT_EQ(glyphText(8), "\u2191");
    EXPECT_EQ(glyphText(33), "\u2191");
    EXPECT_EQ(glyphText(34), "\u2193");
    EXPECT_EQ(glyphText(12), glyphText(47));
    EXPECT_EQ(glyphText(51), "+");
    EXPECT_EQ(glyphText(56), "\u2935");
    EXPECT_EQ(glyphText(57), "?");
    EXPECT_EQ(glyphText(-1), "?");
}

} // namespace
} // namespace tr

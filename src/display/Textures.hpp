#pragma once
// The textures folder and the two texture slots (background and display).

#include <string>
#include <vector>

namespace tr {

struct App;

struct TextureInfo {
    int width = 0;
    int height = 0;
    std::string name; // file name without ".bmp"
};

enum class TextureSlot { Background, Display };

// Every ".bmp" file of `folder` that loads as a bitmap, by name.
std::vector<TextureInfo> listTextures(const std::string& folder);

// The folder the program's textures lie in: "textures" in the working directory.
std::string texturesFolder(const App& app);

// Empties the slot, then loads the named texture into it when the texture list holds that
// exact name; on success the name becomes currentBkTextureName or currentLCDTextureName. A
// listed texture that fails to load shows "Failed to load <name>.bmp"; an unlisted name leaves
// the slot empty without a message.
void selectTexture(App& app, const std::string& name, TextureSlot slot);

} // namespace tr

#include "display/Textures.hpp"

#include "app/App.hpp"
#include "common/Paths.hpp"
#include "display/Bitmap.hpp"
#include "platform/ui/UiService.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tr {

std::vector<TextureInfo> listTextures(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<TextureInfo> list;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".bmp" || !it->is_regular_file(ec))
            continue;
        Bitmap bm;
        if (loadBmpFile(p.string(), bm))
            list.push_back(TextureInfo{bm.width, bm.height, p.stem().string()});
    }
    std::sort(list.begin(), list.end(),
              [](const TextureInfo& a, const TextureInfo& b) { return a.name < b.name; });
    return list;
}

std::string texturesFolder(const App& app) {
    return joinPath(app.paths.workingDirectory, "textures");
}

void selectTexture(App& app, const std::string& name, TextureSlot slot) {
    Bitmap& target = slot == TextureSlot::Background ? app.display.backgroundTexture
                                                     : app.display.displayTexture;
    target = Bitmap{};
    const auto& list = app.display.textureList;
    if (std::none_of(list.begin(), list.end(),
                     [&](const TextureInfo& t) { return t.name == name; }))
        return;
    Bitmap loaded;
    if (!loadBmpFile(joinPath(texturesFolder(app), name + ".bmp"), loaded)) {
        // A plain notice: the slot stays empty and the panel is drawn in plain colours.
        app.ui.messageBox("Error", "Failed to load " + name + ".bmp", MessageIcon::Information);
        return;
    }
    target = std::move(loaded);
    if (slot == TextureSlot::Background)
        app.settings.currentBkTextureName = name;
    else
        app.settings.currentLCDTextureName = name;
}

} // namespace tr

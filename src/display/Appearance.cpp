// The panel's steps in the start-up and shutdown orders.

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "display/Colors.hpp"
#include "display/Lifecycle.hpp"
#include "display/Textures.hpp"

#include <unistd.h>

namespace tr {

void loadDefaultTextures(App& app) {
    app.display.textureList = listTextures(texturesFolder(app));
    selectTexture(app, "Leather", TextureSlot::Background);
    selectTexture(app, "LCD", TextureSlot::Display);
}

void selectSettingsTextures(App& app) {
    // Copies: selectTexture writes the settings it reads from.
    const std::string background = app.settings.currentBkTextureName;
    const std::string display = app.settings.currentLCDTextureName;
    selectTexture(app, background, TextureSlot::Background);
    selectTexture(app, display, TextureSlot::Display);
}

void applyRandomColorScheme(App& app) {
    applyColorScheme(app.settings, app.random.rand() % kColorSchemeCount);
}

void releaseTextures(App& app) {
    app.display.backgroundTexture = Bitmap{};
    app.display.displayTexture = Bitmap{};
}

void saveColorsIfMissing(App& app) {
    const std::string path = joinPath(app.paths.dataFolder, "colors.json");
    StoredFile present = openStoredFile(path);
    if (present.fd >= 0)
        ::close(present.fd);
    if (present.status == ReadStatus::Refused)
        logErr("Colours file " + path + " is left as it is (" + present.error + ")");
    if (present.status != ReadStatus::CannotOpen)
        return;
    std::string error;
    if (!writeFileAtomic(path, paletteJsonText(), &error))
        logErr("Failed to write " + path + ": " + error);
}

} // namespace tr

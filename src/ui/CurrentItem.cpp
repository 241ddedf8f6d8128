#include "ui/CurrentItem.hpp"

#include "app/App.hpp"
#include "library/Library.hpp"

namespace tr {

std::string currentSoundfontFileName(const App& app) {
    const auto& f = app.audio.soundfonts;
    if (!f.inUse.empty()) // the soundfont the songs play with, not merely the index chosen last
        return std::string(fileNameOf(f.inUse));
    if (f.currentSoundfontIndex < 0 || f.currentSoundfontIndex >= static_cast<int>(f.list.size()))
        return {};
    return std::string(fileNameOf(f.list[static_cast<size_t>(f.currentSoundfontIndex)]));
}

} // namespace tr

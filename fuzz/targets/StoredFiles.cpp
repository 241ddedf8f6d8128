// Every stored file through the loader the player uses at start-up, then through its save: any
// bytes in the file are read or refused without a fault, and what a load accepted is saved to a
// file that the next run reads back; where loading is all a file's state, to the same bytes.
//
// Input: one byte that chooses the file, then the file's content.

#include "FuzzSupport.hpp"
#include "app/App.hpp"
#include "app/Settings.hpp"
#include "audio/Equaliser.hpp"
#include "audio/Lifecycle.hpp"
#include "audiobooks/Lifecycle.hpp"
#include "library/FavoritesFile.hpp"
#include "library/Lifecycle.hpp"
#include "platform/ui/UiService.hpp"
#include "radio/Lifecycle.hpp"
#include "stations/Lifecycle.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct StoredFile {
    const char* name;
    bool (*load)(tr::App&, const std::string&);
    void (*save)(tr::App&, const std::string&);
    bool sameBytes; // loading and saving again gives the bytes of the first save
};

bool loadEq(tr::App& app, const std::string&) {
    tr::loadEqSettings(app);
    return true;
}
void saveEq(tr::App& app, const std::string&) {
    tr::saveEqSettings(app);
}
// The older favourites file is only ever read (and imported into favorite.json).
bool loadLegacyFavorites(tr::App& app, const std::string& path) {
    return tr::readLegacyFavorites(app.library.favorites, path);
}
void keepLegacyFavorites(tr::App&, const std::string&) {}

const std::array<StoredFile, 12> kFiles{{
    {"MusicSettings.json", tr::loadMusicSettings, tr::saveMusicSettings, true},
    {"Music_Player_Stats.json", tr::loadStats, tr::saveStats, false}, // counts each launch
    {"InternetStations.json", tr::loadInternetStations, tr::saveInternetStations, true},
    {"RecentStations.json", tr::loadRecentStations, tr::saveRecentStations, true},
    {"Custom_Stations.json", tr::loadCustomStations, tr::saveCustomStations, true},
    {"Song History.json", tr::loadSongHistory, tr::saveSongHistory, true},
    {"favorite.json", tr::loadFavoritesFile, tr::saveFavoritesFile, true},
    {"MusicLibraryPlayCount.json", tr::loadPlayCounts, tr::savePlayCounts, false},
    {"MusicEQ.json", loadEq, saveEq, true},
    {"AudiobookEQ.json", loadEq, saveEq, true},
    {"Audio_Book_Library.json", tr::loadAudioBookLibrary, tr::saveAudioBookLibrary,
     false}, // stamps the time of the save
    {"favoriteMusic.cif", loadLegacyFavorites, keepLegacyFavorites, false},
}};

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeContent(const std::string& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    if (size < 1)
        return 0;
    const StoredFile& file = kFiles[data[0] % kFiles.size()];
    const auto folder = tr::fuzz::scratchFolder();
    const std::string path = (folder / file.name).string();
    writeContent(path, reinterpret_cast<const char*>(data) + 1, size - 1);

    tr::RecordingUi ui;
    std::string firstSave;
    {
        tr::App app(ui, folder.string(), 1u);
        app.paths.dataFolder = folder.string();
        if (!file.load(app, path))
            return 0;
        file.save(app, path);
        firstSave = contentOf(path);
    }
    tr::App again(ui, folder.string(), 1u);
    again.paths.dataFolder = folder.string();
    FUZZ_CHECK(file.load(again, path));
    if (file.sameBytes) {
        file.save(again, path);
        FUZZ_CHECK(contentOf(path) == firstSave);
    }
    return 0;
}

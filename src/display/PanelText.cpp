#include "display/PanelText.hpp"

#include <algorithm>
#include <cstdio>

namespace tr {
namespace {

std::string joinItems(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        if (item.empty())
            continue;
        if (!out.empty())
            out += " > ";
        out += item;
    }
    return out;
}

// Path components of `path` without empty ones.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

} // namespace

std::string folderDisplayName(const std::string& folder) {
    std::string out;
    bool wordStart = true;
    for (char c : folder) {
        if (c == '_' || c == '.')
            c = ' ';
        if (c == ' ') {
            wordStart = true;
        } else if (wordStart) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            wordStart = false;
        }
        out += c;
    }
    return out;
}

std::vector<std::string> songFolderItems(const std::string& songPath,
                                         const std::vector<std::string>& musicFolders) {
    const std::vector<std::string> song = components(songPath);
    if (song.size() < 2)
        return {};
    size_t best = 0; // components of the longest registered folder holding the song
    for (const std::string& folder : musicFolders) {
        std::vector<std::string> f = components(folder);
        if (f.empty() || f.size() >= song.size() || f.size() <= best)
            continue;
        if (std::equal(f.begin(), f.end(), song.begin()))
            best = f.size();
    }
    std::vector<std::string> items;
    const size_t first = best == 0 ? song.size() - 2 : best - 1;
    for (size_t i = first; i + 1 < song.size(); ++i)
        items.push_back(folderDisplayName(song[i]));
    return items;
}

std::string localBreadcrumb(int32_t musicType, const std::string& songPath,
                            const std::vector<std::string>& musicFolders,
                            const std::string& soundfontFileName) {
    std::vector<std::string> items;
    items.push_back(musicType == 0 ? "MIDI" : musicType == 1 ? "MP3" : "Tracker");
    for (std::string& f : songFolderItems(songPath, musicFolders))
        items.push_back(std::move(f));
    if (musicType == 0 && !soundfontFileName.empty())
        items.push_back(soundfontFileName);
    return joinItems(items);
}

std::string stationBreadcrumb(const std::string& streamTitle, const std::string& name,
                              const std::string& country, const std::string& state,
                              const std::vector<std::string>& tags) {
    std::vector<std::string> items{streamTitle, name, country, state};
    items.insert(items.end(), tags.begin(), tags.end());
    return joinItems(items);
}

std::vector<std::string> stationNameList(const std::vector<std::string>& customStations,
                                         const std::vector<std::string>& internetStations,
                                         const std::vector<std::string>& playlistBreadcrumbs) {
    std::vector<std::string> names = customStations;
    names.insert(names.end(), internetStations.begin(), internetStations.end());
    static const std::string cut = " > Creative_1mgm.sf2";
    for (const std::string& crumb : playlistBreadcrumbs) {
        size_t at = crumb.find(cut);
        names.push_back(at == std::string::npos ? crumb : crumb.substr(0, at));
    }
    return names;
}

float dialFrequency(int32_t stationMode, int32_t loadedPlaylistIndex, int32_t playlistCount,
                    int32_t internetStationIndex, int32_t internetStationCount) {
    const float step = (100.0f - 88.7f) / static_cast<float>(playlistCount + 3);
    switch (stationMode) {
    case 0:
        return 88.7f + static_cast<float>(loadedPlaylistIndex) * step;
    case 1:
    case 2:
    case 3:
        return 100.0f - static_cast<float>(4 - stationMode) * step;
    case 4:
        // No internet station to divide by: the dial rests at the band's first internet mark.
        if (internetStationCount <= 0)
            return 100.0f;
        return 100.0f + static_cast<float>(internetStationIndex) * 6.0f /
                            static_cast<float>(internetStationCount);
    default:
        return 88.7f;
    }
}

std::string formatDial(float frequency) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(frequency));
    return buf;
}

} // namespace tr

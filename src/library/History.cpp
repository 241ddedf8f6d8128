#include "library/History.hpp"

#include "app/App.hpp"

#include <cmath>
#include <limits>

namespace tr {
namespace {

bool readEntryValue(const Json& object, const char* key, int32_t& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) {
        error = std::string("an entry lacks \"") + key + "\"";
        return false;
    }
    if (const auto v = jsonInt32(*it, NumberPolicy::RejectOutOfRange)) {
        out = *v;
        return true;
    }
    error = std::string("\"") + key + "\" is not a 32-bit number";
    return false;
}

} // namespace

Json historyToJson(const std::vector<HistoryEntry>& history) {
    if (history.empty())
        return nullptr;
    Json songs = Json::array();
    size_t first = history.size() > kSavedHistoryLimit ? history.size() - kSavedHistoryLimit : 0;
    for (size_t i = first; i < history.size(); ++i) {
        const HistoryEntry& e = history[i];
        songs.push_back(Json{
            {"plistIndex", e.plistIndex}, {"songIndex", e.songIndex}, {"songType", e.songType}});
    }
    return Json{{"songs", std::move(songs)}};
}

bool historyFromJson(const Json& value, std::vector<HistoryEntry>& out, std::string& error,
                     std::size_t& skipped) {
    if (value.is_null()) {
        out.clear();
        return true;
    }
    if (!value.is_object()) {
        error = "the root is not an object";
        return false;
    }
    auto songs = value.find("songs");
    if (songs == value.end()) {
        error = "\"songs\" is missing";
        return false;
    }
    std::vector<HistoryEntry> entries;
    if (!songs->is_null()) {
        if (!songs->is_array()) {
            error = "\"songs\" is not an array";
            return false;
        }
        entries.reserve(songs->size());
        for (const Json& element : *songs) {
            HistoryEntry e;
            std::string why = "an entry is not an object";
            if (element.is_object() && readEntryValue(element, "plistIndex", e.plistIndex, why) &&
                readEntryValue(element, "songIndex", e.songIndex, why) &&
                readEntryValue(element, "songType", e.songType, why)) {
                entries.push_back(e);
            } else if (skipped++ == 0) {
                error = why;
            }
        }
    }
    out = std::move(entries);
    return true;
}

void clearSongHistory(App& app) {
    app.stations.songHistory.clear();
    app.stations.player.historyCount = 0;
    app.stations.player.historyPosition = 0;
    app.stations.songHistoryOwnsFile = true;
}

} // namespace tr

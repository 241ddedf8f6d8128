#include "audio/StationHooks.hpp"

#include "app/App.hpp"
#include "engine/UrlStream.hpp"
#include "radio/Directory.hpp"
#include "radio/Playlist.hpp"
#include "radio/StationLists.hpp"
#include "radio/StationTest.hpp"
#include "radio/StreamTags.hpp"

#include <optional>
#include <utility>

namespace tr {

StreamTags engineStreamTags(const engine::AudioEngine& engine, engine::Handle stream) {
    StreamTags tags;
    if (std::optional<engine::UrlStreamTags> held = engine::urlStreamTags(engine, stream)) {
        tags.icyHeaders = std::move(held->icyHeaders);
        tags.httpHeaders = std::move(held->httpHeaders);
        tags.metadata = held->metadata.value_or("");
    }
    return tags;
}

void readStreamTags(App& app, const engine::AudioEngine& engine, engine::Handle stream,
                    bool skipStationTags) {
    readStreamTags(app, engineStreamTags(engine, stream), skipStationTags);
}

void installStationHooks(App& app) {
    StationHooks& hooks = app.audio.stations;
    hooks.openUrlStream = [](App& a, engine::AudioEngine& eng, const std::string& url) {
        engine::UrlStreamOptions options;
        options.startTimeout = a.radio.requestTimeout;
        options.cancel = &a.workers.stopRequested();
        return engine::createUrlStream(eng, url, options);
    };
    hooks.resolvePlaylist = [](App& a, const std::string& url) {
        return resolvePlaylistUrl(a, url);
    };
    hooks.repairStationUrl = [](App& a, const std::string& name) {
        return repairStationUrl(a, name);
    };
    hooks.adoptRepairedUrl = [](App& a, const std::string& name, const std::string& url) {
        mendStationUrl(a, name, url, a.stations.player.customInternetPick);
    };
    hooks.useDirectoryResult = [](App& a, int index, std::string& url, std::string& name) {
        DirectoryStation result;
        {
            std::lock_guard lock(a.radio.resultsLock);
            const auto& results = a.radio.directoryResults;
            if (index < 0 || static_cast<std::size_t>(index) >= results.size())
                return false;
            result = results[static_cast<std::size_t>(index)];
        }
        url = result.url;
        name = result.name;
        addRecentStation(a, result);
        return true;
    };
    hooks.directoryResultCount = [](App& a) {
        std::lock_guard lock(a.radio.resultsLock);
        return static_cast<int>(a.radio.directoryResults.size());
    };
    hooks.readStationMetadata = [](App& a, Handle stream) {
        recordOpenedStation(a, stream);
        if (a.audio.engine)
            readStreamTags(a, *a.audio.engine, stream, false);
    };
}

} // namespace tr

#include "ui/PanelSource.hpp"

#include "app/App.hpp"
#include "audio/Slots.hpp"
#include "audiobooks/Browser.hpp"
#include "audiobooks/Playback.hpp"
#include "common/Paths.hpp"
#include "display/PanelModel.hpp"
#include "display/PanelText.hpp"
#include "input/Controllers.hpp"
#include "library/Folders.hpp"
#include "library/Library.hpp"
#include "library/Search.hpp"
#include "library/TypeAhead.hpp"
#include "stations/NowPlaying.hpp"
#include "ui/CurrentItem.hpp"

#include <mutex>

namespace tr {
namespace {

struct StationFacts {
    std::string name, country, state;
    std::vector<std::string> tags;
    int favoriteCount = 0;
};

// The station tuned now: the newest recent station while directory results play, the custom
// station's own entry for its internet picks, else the entry of the internet station list.
StationFacts tunedStation(const App& app) {
    const PlayerState& p = app.stations.player;
    if (p.searchResultsMode) {
        if (app.radio.recentStations.empty())
            return {};
        const DirectoryStation& d = app.radio.recentStations.front();
        return {d.name, d.country, d.state, d.tags, 0};
    }
    const auto& list = p.customInternetPick ? app.stations.currentStation.internetRadioStations
                                            : app.radio.internetStations;
    const int i = p.customInternetPick ? p.customInternetIndex : p.internetStationIndex;
    if (i < 0 || i >= static_cast<int>(list.size()))
        return {};
    const InternetStation& s = list[static_cast<size_t>(i)];
    return {s.name, s.country, s.state, s.tags, s.favoriteCount};
}

// The station of `stream`, as it was tuned when the stream opened; the tuning may have moved
// on since (a failed station hands over to the next, a repair search resets the index).
StationFacts playingStation(const App& app, Handle stream) {
    const OpenedStation& o = app.radio.openedStation;
    if (stream == 0 || o.stream != stream)
        return tunedStation(app);
    StationFacts f{o.name, o.country, o.state, o.tags, 0};
    const auto& list = app.radio.internetStations;
    if (o.listIndex >= 0 && o.listIndex < static_cast<int>(list.size()))
        f.favoriteCount = list[static_cast<size_t>(o.listIndex)].favoriteCount;
    return f;
}

// The folders the library's songs come from: the registered ones, or, with none registered,
// the working folder's "Music" folder once the library holds songs from it.
std::vector<std::string> libraryFolders(const App& app) {
    if (!app.settings.directoryPaths.empty() || app.library.counts.playableSongCount <= 0)
        return app.settings.directoryPaths;
    return {joinPath(app.paths.workingDirectory, "Music")};
}

// What the engine says of the playing item. Without an engine (the audio is stopped) the
// sequencer's last values stand.
void readPlayingItem(App& app, PanelModel& m, Handle& stream) {
    const SequencerState& seq = app.stations.player.sequencer;
    engine::AudioEngine* eng = audioEngine(app);
    if (!eng) {
        stream = 0;
        m.transport = Transport::Stopped;
        m.position = seq.playPosition;
        m.length = seq.songLength;
        m.volume = app.audio.loudness.currentVolume;
        return;
    }
    stream = playingHandle(app);
    const engine::ChannelState state =
        stream ? eng->channelState(stream) : engine::ChannelState::Stopped;
    m.transport = state == engine::ChannelState::Playing  ? Transport::Playing
                  : state == engine::ChannelState::Paused ? Transport::Paused
                                                          : Transport::Stopped;
    m.position = stream ? eng->position(stream) : 0;
    m.length = stream ? eng->length(stream) : 0;
    const float volume = stream ? eng->volume(stream) : 0;
    m.volume = volume >= 0 ? volume : 0;
}

const Playlist* currentPlaylist(const App& app) {
    const auto& lists = app.library.playlists;
    const int i = app.stations.player.currentPlaylistIndex;
    return i >= 0 && i < static_cast<int>(lists.size()) ? &lists[static_cast<size_t>(i)] : nullptr;
}

std::string stationLineFor(const App& app, const PanelModel& m, const std::string& firstFolder) {
    if (m.internetStationPlaying)
        return app.radio.songTitle;
    if (m.noMusicFolderBreadcrumb)
        return kNoMusicStationLine;
    switch (app.stations.player.stationMode) {
    case 0:
        if (!firstFolder.empty())
            return firstFolder;
        if (const Playlist* pl = currentPlaylist(app))
            return folderDisplayName(pl->albumName);
        return {};
    case 1:
        return app.stations.currentStation.name;
    case 2:
        return "Tarrowmere: Top 40: All Hits, All the Time";
    case 3:
        return "Tarrowmere: Undiscovered Tracks";
    default:
        return {};
    }
}

void collectBookBrowser(App& app, BookBrowserModel& b) {
    b.level = app.display.view.browserLevel;
    b.pages = browserPageCount(app);
    b.pageIndex = browserPage(app);
    b.speedPercent = app.settings.playbackSpeedPercent;
    b.page.clear();
    if (!audioBookMode(app))
        return;
    const std::vector<BrowserEntry> all = browserEntries(app);
    for (size_t i = static_cast<size_t>(b.pageIndex) * 10; i < all.size() && b.page.size() < 10;
         ++i)
        b.page.push_back({all[i].name, all[i].finished, all[i].progress, all[i].playing});
}

} // namespace

void collectPanelModel(App& app, PanelModel& m) {
    const PlayerState& p = app.stations.player;
    const SequencerState& seq = p.sequencer;
    ViewState& v = app.display.view;
    AudioLoudness& loud = app.audio.loudness;

    if (loud.volumePopupRequested) {
        loud.volumePopupRequested = false;
        v.volumePopupShown = true;
    }

    m.audioBookMode = audioBookMode(app);
    m.songSearchOpen = seq.playSearchResult;
    m.stationSearchOpen = v.stationSearchOpen;
    m.internetStationPlaying = internetStationPlaying(app);
    m.hasPlayableSong = app.library.counts.playableSongCount > 0;
    m.libraryChanging = libraryChanging(app);
    m.searchResultPlaying = p.searchResultsMode;
    m.stationFromCustomList = m.internetStationPlaying && p.customInternetPick;
    m.stationMode = p.stationMode;

    Handle stream = 0;
    readPlayingItem(app, m, stream);
    m.stationUnavailable = m.internetStationPlaying && audioEngine(app) &&
                           (stream == 0 || m.transport == Transport::Stopped);

    const Song* song = currentSong(std::as_const(app));
    const StationFacts station = m.internetStationPlaying
                                     ? playingStation(app, m.stationUnavailable ? 0 : stream)
                                     : StationFacts{};
    const std::vector<std::string> folders = libraryFolders(app);
    m.noMusicFolderBreadcrumb = !m.internetStationPlaying && folders.empty();

    std::string firstFolder;
    if (m.noMusicFolderBreadcrumb) {
        m.breadcrumb = kNoMusicBreadcrumb;
    } else if (m.internetStationPlaying) {
        // The stream texts belong to the stream last opened; without one they are not shown.
        m.breadcrumb =
            stationBreadcrumb(m.stationUnavailable ? std::string() : app.radio.songTitle,
                              station.name, station.country, station.state, station.tags);
    } else if (song) {
        m.breadcrumb = localBreadcrumb(static_cast<int32_t>(song->musicType), song->songPath,
                                       folders, currentSoundfontFileName(app));
        auto items = songFolderItems(song->songPath, folders);
        if (!items.empty())
            firstFolder = items.front();
    } else {
        m.breadcrumb.clear();
    }

    if (m.internetStationPlaying) {
        if (m.stationUnavailable)
            m.title = kStationUnavailable;
        else
            m.title = app.radio.stationName.empty() ? station.name : app.radio.stationName;
        m.favoriteCount = station.favoriteCount;
        m.playCount = 0;
    } else {
        m.title = app.audio.currentTitle;
        m.favoriteCount = song ? song->favoriteCount : 0;
        m.playCount = song ? song->playCount : 0;
    }
    m.stationLine = m.stationUnavailable ? station.name : stationLineFor(app, m, firstFolder);
    if (m.stationLine.size() > 255)
        m.stationLine.resize(255);
    app.display.stationLine = m.stationLine;
    app.display.breadcrumb = m.breadcrumb;

    const Playlist* pl = currentPlaylist(app);
    m.playlistInRotation = pl && pl->iRadioMode != 0;
    m.playlistFavoriteCount = pl ? pl->favoriteCount : 0;

    m.startOffset = seq.startPosition;
    m.fadeOutStart = seq.endTime;

    m.loudness = loud.averageRms.load();
    m.realTimeVolume = loud.realTimeVolume;
    m.volumeToggleHigh = loud.volumeToggleMode != 1;
    m.volumeKeyLatched = app.display.events.volumeUpLatch || app.display.events.volumeDownLatch;

    m.audioBookPlaying = audioBookPlaying(app);
    m.audioBookPathLine = audioBookPathLine(app);
    m.bookPosition = bookPosition(app);
    m.bookLength = bookLength(app);
    m.bookVolume = app.audiobooks.player.bookVolume;
    m.bookLoudness = loud.bookAverageRms;
    collectBookBrowser(app, m.bookBrowser);

    m.loadedPlaylistIndex = app.audio.loadedPlaylistIndex;
    m.playlistCount = static_cast<int32_t>(app.library.playlists.size());
    m.internetStationIndex = p.internetStationIndex;
    m.internetStationCount = static_cast<int32_t>(app.radio.internetStations.size());
    m.shuffle = p.shuffle;
    m.controllerNames = connectedControllerNames(app);

    m.searchQuery = searchQueryText(app);
    m.searchResults.clear();
    m.playingResult = -1;
    m.playingResultTags.clear();
    m.playingResultCountry.clear();
    m.playingResultState.clear();
    if (m.stationSearchOpen) {
        std::lock_guard lock(app.radio.resultsLock);
        for (const DirectoryStation& d : app.radio.directoryResults)
            m.searchResults.push_back(d.name);
        if (p.searchResultsMode) {
            m.playingResult = p.internetStationIndex;
            m.playingResultTags = station.tags;
            m.playingResultCountry = station.country;
            m.playingResultState = station.state;
        }
    } else if (m.songSearchOpen) {
        const auto& lists = app.library.playlists;
        for (const SongRef& r : songSearchResults(app)) {
            if (r.playlist < 0 || r.playlist >= static_cast<int>(lists.size()))
                continue;
            const auto& songs = lists[static_cast<size_t>(r.playlist)].songs;
            if (r.song >= 0 && r.song < static_cast<int>(songs.size()))
                m.searchResults.push_back(
                    songTitleFromPath(songs[static_cast<size_t>(r.song)].songPath, 255));
        }
    }
}

void rebuildStationNames(App& app) {
    std::vector<std::string> custom, internet, playlists;
    for (const CustomStation& s : app.stations.stationList)
        custom.push_back(s.name);
    for (const InternetStation& s : app.radio.internetStations)
        internet.push_back(s.name);
    const std::string soundfont = currentSoundfontFileName(app);
    const std::vector<std::string> folders = libraryFolders(app);
    for (const Playlist& pl : app.library.playlists) {
        if (pl.songs.empty())
            continue;
        const Song& first = pl.songs.front();
        playlists.push_back(localBreadcrumb(static_cast<int32_t>(first.musicType), first.songPath,
                                            folders, soundfont));
    }
    app.display.stationNames = stationNameList(custom, internet, playlists);
}

} // namespace tr

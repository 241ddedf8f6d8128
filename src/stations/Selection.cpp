#include "stations/Selection.hpp"

#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Text.hpp"
#include "library/Search.hpp"
#include "library/Stats.hpp"
#include "stations/Lifecycle.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <random>

namespace tr {
namespace {

constexpr int32_t kMaxAttempts = 10000;
constexpr int kCustomTries = 100;

const Song* songAt(const App& app, int32_t playlist, int32_t song) {
    const Library& library = app.library.playlists;
    if (playlist < 0 || size_t(playlist) >= library.size())
        return nullptr;
    const auto& songs = library[size_t(playlist)].songs;
    if (song < 0 || size_t(song) >= songs.size())
        return nullptr;
    return &songs[size_t(song)];
}

// Files set aside this run: those that failed to open and those the loader's file check found
// missing. The selection itself reads no file (it runs on the user-interface thread).
bool usableFile(const App& app, const std::string& path) {
    return !app.audio.loader.brokenFiles.count(path);
}

bool songFileExists(const App& app, int32_t playlist, int32_t song) {
    const Song* s = songAt(app, playlist, song);
    return s && usableFile(app, s->songPath);
}

// The MusicType that the file's extension names; the stored type when it names none.
int32_t kindFromExtension(const Song& song) {
    std::string_view name = fileNameOf(song.songPath);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        if (auto type = musicTypeForExtension(toLowerAscii(name.substr(dot))))
            return int32_t(*type);
    }
    return int32_t(song.musicType);
}

// The kind of the first song of a folder; -1 when there is no such folder or song.
int32_t folderKind(const App& app, int32_t playlist) {
    const Song* first = songAt(app, playlist, 0);
    return first ? kindFromExtension(*first) : -1;
}

int64_t songTotal(const App& app) {
    int64_t total = 0;
    for (const Playlist& p : app.library.playlists)
        total += int64_t(p.songs.size());
    return total;
}

// Uniform over 0..n-1 (n > 0) on the long-lived engine.
int64_t drawBelow(App& app, int64_t n) {
    return std::uniform_int_distribution<int64_t>(0, n - 1)(app.random.mt);
}

const WeightedCandidate& candidateFor(const std::vector<WeightedCandidate>& list, int64_t k) {
    auto it = std::upper_bound(list.begin(), list.end(), k,
                               [](int64_t v, const WeightedCandidate& c) { return v < c.end; });
    return *it;
}

// previousKind and currentKind for a pick made by the general selector; `firstKind` is what
// previousKind takes on the selector's first pick of the process.
void takeSelectorKind(App& app, int32_t kind, int32_t firstKind) {
    PlayerState& p = app.stations.player;
    p.previousKind = app.stations.selection.selectorPicked ? p.currentKind : ItemKind(firstKind);
    p.currentKind = ItemKind(kind);
    app.stations.selection.selectorPicked = true;
}

void takeKind(App& app, int32_t kind) {
    PlayerState& p = app.stations.player;
    p.previousKind = p.currentKind;
    p.currentKind = ItemKind(kind);
}

bool inNoRepeatWindow(const App& app, int32_t kind, int32_t song, int32_t playlist) {
    const auto& history = app.stations.songHistory;
    const int32_t depth = app.settings.historyDepth;
    size_t n = (depth < 0 || size_t(depth) > history.size()) ? history.size() : size_t(depth);
    const HistoryEntry wanted{kind, song, playlist};
    return std::find(history.end() - std::ptrdiff_t(n), history.end(), wanted) != history.end();
}

// The internet-radio rotation, drawn over its actual entries: each station (favoriteCount + 1
// entries) and each playlist in the rotation (value stationCount + playlist index). Nothing
// when the rotation is empty.
std::optional<int32_t> drawFromRotation(App& app, int32_t stationCount) {
    auto& list = app.stations.selection.candidates;
    list.clear();
    int64_t end = 0;
    const auto& stations = app.radio.internetStations;
    const int32_t listed = std::min(stationCount, int32_t(stations.size()));
    for (int32_t i = 0; i < listed; ++i) {
        int64_t copies = int64_t(stations[size_t(i)].favoriteCount) + 1;
        if (stations[size_t(i)].favoriteCount < 0 || copies <= 0)
            continue;
        end += copies;
        list.push_back({i, 0, end});
    }
    const Library& library = app.library.playlists;
    for (size_t p = 0; p < library.size(); ++p) {
        const Playlist& playlist = library[p];
        if (playlist.iRadioMode == 0 || playlist.favoriteCount < 0 || playlist.songs.empty())
            continue;
        end += int64_t(playlist.favoriteCount) + 1;
        list.push_back({stationCount + int32_t(p), 0, end});
    }
    if (end == 0)
        return std::nullopt;
    return candidateFor(list, drawBelow(app, end)).playlist;
}

Pick inOrderPick(App& app) {
    PlayerState& p = app.stations.player;
    const Library& library = app.library.playlists;
    const int64_t total = songTotal(app);
    if (total == 0)
        return Pick{0, 0, 0, false};
    // One lap of the library at most: a library in which no file exists ends on the song
    // after the starting point.
    std::optional<std::pair<int32_t, int32_t>> firstStep;
    for (int64_t step = 0; step < total; ++step) {
        p.currentSongIndex = std::max(p.currentSongIndex + 1, 0);
        while (p.currentPlaylistIndex < 0 || size_t(p.currentPlaylistIndex) >= library.size() ||
               size_t(p.currentSongIndex) >= library[size_t(p.currentPlaylistIndex)].songs.size()) {
            bool valid =
                p.currentPlaylistIndex >= 0 && size_t(p.currentPlaylistIndex) < library.size();
            p.currentPlaylistIndex =
                valid ? (p.currentPlaylistIndex + 1) % int32_t(library.size()) : 0;
            p.currentSongIndex = 0;
        }
        if (!firstStep)
            firstStep = {p.currentPlaylistIndex, p.currentSongIndex};
        if (songFileExists(app, p.currentPlaylistIndex, p.currentSongIndex))
            break;
        if (step + 1 == total) {
            logErr("No song file of the library exists.");
            p.currentPlaylistIndex = firstStep->first;
            p.currentSongIndex = firstStep->second;
        }
    }
    const Song& song = *songAt(app, p.currentPlaylistIndex, p.currentSongIndex);
    const int32_t kind = int32_t(song.musicType);
    takeSelectorKind(app, kind, kind);
    recordSongStart(app, kind, p.currentSongIndex, p.currentPlaylistIndex);
    return Pick{p.currentPlaylistIndex, p.currentSongIndex, 0, false};
}

// Fills the candidate list of a shuffled draw; returns its number of entries.
int64_t buildCandidates(App& app) {
    PlayerState& p = app.stations.player;
    auto& list = app.stations.selection.candidates;
    list.clear();
    const Library& library = app.library.playlists;
    int64_t end = 0;
    if (p.stationMode == kModeMusicFolder) {
        if (p.currentPlaylistIndex >= 0 && size_t(p.currentPlaylistIndex) < library.size()) {
            const auto& songs = library[size_t(p.currentPlaylistIndex)].songs;
            list.reserve(songs.size());
            for (size_t s = 0; s < songs.size(); ++s)
                list.push_back({p.currentPlaylistIndex, int32_t(s), ++end});
        }
        return end;
    }
    for (size_t pl = 0; pl < library.size(); ++pl) {
        const auto& songs = library[pl].songs;
        for (size_t s = 0; s < songs.size(); ++s) {
            const Song& song = songs[s];
            int64_t copies = song.isFavorite == 1 ? int64_t(song.favoriteCount) + 1 : 1;
            if (copies <= 0)
                continue;
            end += copies;
            list.push_back({int32_t(pl), int32_t(s), end});
        }
    }
    return end;
}

bool rejected(const App& app, int32_t t, int32_t filter, int32_t playlist, int32_t songIndex) {
    const PlayerState& p = app.stations.player;
    const Song& song = *songAt(app, playlist, songIndex);
    if (p.stationMode != kModeMusicFolder) {
        const bool favorite = song.isFavorite == 1;
        if (filter == 1 && !favorite)
            return true;
        if (filter == 2 && favorite && t != kKindFavorite)
            return true;
        if (t == kKindFavorite ? !favorite : int32_t(song.musicType) != t)
            return true;
        if (inNoRepeatWindow(app, int32_t(song.musicType), songIndex, playlist))
            return true;
    }
    return !usableFile(app, song.songPath);
}

Pick shuffledPick(App& app, int32_t t, int32_t filter) {
    PlayerState& p = app.stations.player;
    const auto& list = app.stations.selection.candidates;
    const int64_t total = buildCandidates(app);
    p.weightedSongCount = int32_t(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
    if (total == 0)
        return Pick{0, 0, 0, false};
    if (!hasSongOfKind(app, t) || p.selectionAttempts >= kMaxAttempts) {
        p.selectionAttempts = 0;
        return pickUniformSong(app);
    }
    for (;;) {
        const WeightedCandidate& c = candidateFor(list, drawBelow(app, total));
        p.selectionAttempts += 1;
        if (!rejected(app, t, filter, c.playlist, c.song)) {
            const int32_t kind = int32_t(songAt(app, c.playlist, c.song)->musicType);
            takeSelectorKind(app, kind, kind);
            recordSongStart(app, kind, c.song, c.playlist);
            return Pick{c.playlist, c.song, 0, false};
        }
        if (p.selectionAttempts >= kMaxAttempts) {
            p.selectionAttempts = 0;
            return pickUniformSong(app);
        }
    }
}

// The adjustments of a draw with the live weights stay in the settings.
void keepLiveWeights(App& app, const SelectionWeights& w) {
    MusicSettings& s = app.settings;
    s.rawMIDI = w.rawMIDI;
    s.rawMP3 = w.rawMP3;
    s.rawTracker = w.rawTracker;
    s.rawFav = w.rawFav;
    s.rawRadio = w.rawRadio;
    app.stations.player.favoritesFilter = w.favoritesFilter;
}

// A custom station's value replaces the live one unless it is -1.
void overrideWeight(int32_t& weight, int32_t stationValue) {
    if (stationValue != -1)
        weight = stationValue;
}

} // namespace

int32_t kindForDraw(const KindWeights& w, int r) {
    const int64_t total = int64_t(w.midi) + w.mp3 + w.fav + w.radio + w.tracker;
    if (total == 0)
        return kKindTracker; // every share is undefined; no test passes
    const float t = float(total);
    const float rr = float(r);
    float cumulative = float(w.midi) / t * 100.0f;
    if (cumulative > rr)
        return kKindMidi;
    cumulative += float(w.mp3) / t * 100.0f;
    if (cumulative > rr)
        return kKindMp3;
    cumulative += float(w.fav) / t * 100.0f;
    if (cumulative > rr)
        return kKindFavorite;
    cumulative += float(w.radio) / t * 100.0f;
    if (cumulative > rr)
        return kKindInternet;
    return kKindTracker;
}

SelectionWeights liveWeights(const App& app) {
    const MusicSettings& s = app.settings;
    return {s.rawMIDI, s.rawMP3,   s.rawTracker,
            s.rawFav,  s.rawRadio, app.stations.player.favoritesFilter};
}

int32_t chooseKind(App& app) {
    SelectionWeights weights = liveWeights(app);
    const int32_t kind = chooseKind(app, weights);
    keepLiveWeights(app, weights);
    return kind;
}

int32_t chooseKind(App& app, SelectionWeights& s) {
    SelectionState& sel = app.stations.selection;
    const LibraryCounts& c = app.library.counts;
    const int32_t weighted = app.stations.player.weightedSongCount;

    const bool first = !sel.kindDrawn;
    sel.kindDrawn = true;
    if (first)
        sel.rememberedRadio = s.rawRadio;

    if (c.mp3SongCount <= 0)
        s.rawMP3 = 0;
    if (c.midiSongCount <= 0)
        s.rawMIDI = 0;
    if (c.trackerSongCount <= 0)
        s.rawTracker = 0;
    if (weighted <= 0)
        s.rawFav = 0;
    if (c.internetStationCount <= 0 || first)
        s.rawRadio = 0;

    if (!sel.localMusicEnabled && !first) {
        s.rawFav = 0;
        s.rawTracker = 0;
        s.rawMIDI = 1;
        s.rawMP3 = 0;
        if (c.internetStationCount > 0)
            s.rawRadio = 25;
    }

    auto totalOf = [&] {
        return int64_t(s.rawFav) + s.rawTracker + s.rawMIDI + s.rawMP3 + s.rawRadio;
    };
    int64_t total = totalOf();
    if (total == 0) {
        if (c.mp3SongCount > 0)
            s.rawMP3 = 1;
        if (c.midiSongCount > 0)
            s.rawMIDI = 50;
        if (c.trackerSongCount > 0)
            s.rawTracker = 1;
        if (c.internetStationCount > 0 && !first)
            s.rawRadio = 30;
        total = totalOf();
    }
    // The radio weight of this draw: on the first call the total left it out, and so must the
    // shares, or an internet station could still come up; the setting gets its value back.
    const int32_t radioWeight = s.rawRadio;
    if (first)
        s.rawRadio = sel.rememberedRadio;
    if (total < 0) {
        if (sel.stopPlayback)
            sel.stopPlayback(app);
        return kKindNone;
    }
    const int r = app.random.uniform(0, 99);
    return kindForDraw(KindWeights{s.rawMIDI, s.rawMP3, s.rawFav, radioWeight, s.rawTracker}, r);
}

Pick selectNext(App& app) {
    SelectionWeights weights = liveWeights(app);
    Pick pick = selectNext(app, weights);
    keepLiveWeights(app, weights);
    return pick;
}

Pick selectNext(App& app, SelectionWeights& weights) {
    PlayerState& p = app.stations.player;
    const int32_t stationCount = app.library.counts.internetStationCount;
    if (stationCount <= 0)
        weights.rawRadio = 0;

    // Every selection counts its own draws.
    p.selectionAttempts = 0;
    bool drawKind = p.stationMode != kModeMusicFolder;
    for (;;) {
        int32_t t;
        if (drawKind) {
            t = chooseKind(app, weights);
            if (p.stationMode != kModeInternet)
                p.pickIsStation = false;
        } else {
            t = folderKind(app, p.currentPlaylistIndex);
        }
        p.selectionAttempts += 1;

        const bool internet = (p.stationMode != kModeMusicFolder && t == kKindInternet) ||
                              (p.pickIsStation && stationCount > 0) || p.searchResultsMode;
        if (internet) {
            std::optional<int32_t> index;
            if (p.stationMode == kModeInternet) {
                // A tuned station that has left the list plays nothing; draw locally instead.
                if (p.searchResultsMode ||
                    (p.internetStationIndex >= 0 && p.internetStationIndex < stationCount))
                    index = p.internetStationIndex;
            } else {
                index = drawFromRotation(app, stationCount);
                if (index)
                    p.internetStationIndex = *index;
            }
            if (index && (*index < stationCount || p.searchResultsMode)) {
                p.pickIsStation = true;
                takeSelectorKind(app, 3, 3);
                if (!p.searchResultsMode)
                    recordSongStart(app, 3, *index, *index);
                return Pick{*index, 0, 0, false};
            }
            if (index) {
                const int32_t playlist = *index - stationCount;
                const auto& songs = app.library.playlists[size_t(playlist)].songs;
                const auto song = int32_t(drawBelow(app, int64_t(songs.size())));
                if (!songFileExists(app, playlist, song)) {
                    drawKind = false;
                    continue;
                }
                p.pickIsStation = false;
                const int32_t kind = kindFromExtension(songs[size_t(song)]);
                takeKind(app, kind);
                app.stations.selection.selectorPicked = true;
                recordSongStart(app, kind, song, playlist);
                return Pick{playlist, song, 0, false};
            }
            // An empty rotation: a local song instead.
        }

        p.pickIsStation = false;
        if (!p.shuffle)
            return inOrderPick(app);
        return shuffledPick(app, t, weights.favoritesFilter);
    }
}

Pick pickUniformSong(App& app) {
    // Files set aside this run are skipped, unless nothing else is left.
    const auto& broken = app.audio.loader.brokenFiles;
    bool skipBroken = true;
    auto counts = [&](const Song& song) { return !skipBroken || !broken.count(song.songPath); };
    int64_t total = 0;
    for (const Playlist& playlist : app.library.playlists)
        for (const Song& song : playlist.songs)
            total += counts(song) ? 1 : 0;
    if (total == 0) {
        skipBroken = false;
        total = songTotal(app);
    }
    if (total == 0)
        return Pick{0, 0, 0, false};
    const int64_t n = app.random.rand() % total;
    int64_t seen = 0;
    const Library& library = app.library.playlists;
    for (size_t pl = 0; pl < library.size(); ++pl) {
        const auto& songs = library[pl].songs;
        for (size_t index = 0; index < songs.size(); ++index) {
            if (!counts(songs[index]) || seen++ != n)
                continue;
            const auto s = int32_t(index);
            const int32_t kind = int32_t(songs[index].musicType);
            PlayerState& p = app.stations.player;
            p.previousKind = app.stations.selection.uniformPicked ? p.currentKind : ItemKind(kind);
            p.currentKind = ItemKind(kind);
            app.stations.selection.uniformPicked = true;
            recordSongStart(app, kind, s, int32_t(pl));
            return Pick{int32_t(pl), s, int32_t(n), false};
        }
    }
    return Pick{0, 0, 0, false};
}

bool hasSongOfKind(const App& app, int32_t kind) {
    for (const Playlist& playlist : app.library.playlists)
        for (const Song& song : playlist.songs)
            if (kind == kKindFavorite ? song.isFavorite == 1 : int32_t(song.musicType) == kind)
                return true;
    return false;
}

Pick selectForCustomStation(App& app) {
    PlayerState& p = app.stations.player;
    const Pick none{-1, -1, -1, 0};
    if (!p.customStationActive)
        return none;
    const CustomStation& station = app.stations.currentStation;
    const bool localMusic = app.stations.selection.localMusicEnabled;
    const int64_t local = station.rawLocalValue;
    const int64_t keyword = localMusic ? station.rawKeyword : 0;
    const int64_t internet = station.rawInternet;
    const int64_t total = local + keyword + internet;
    if (total <= 0)
        return none;
    std::mt19937 engine = app.random.freshEngine();
    const int64_t d = std::uniform_int_distribution<int64_t>(1, total)(engine);

    // Local part.
    if (d <= local && station.localMusicAvailable && !app.library.playlists.empty()) {
        // The station's weights; the draws' adjustments carry over from try to try and are
        // dropped at the end, the live weights never see them.
        SelectionWeights weights = liveWeights(app);
        overrideWeight(weights.rawFav, station.rawFav);
        overrideWeight(weights.rawMIDI, station.rawMIDI);
        overrideWeight(weights.rawMP3, station.rawMP3);
        overrideWeight(weights.rawTracker, station.rawTracker);
        overrideWeight(weights.rawRadio, station.rawRadio);
        weights.favoritesFilter = station.favoriteOnly;
        for (int i = 0; i < kCustomTries; ++i) {
            Pick pick = selectNext(app, weights);
            if (p.pickIsStation && p.currentKind == ItemKind::InternetStation)
                return pick;
            if (pick.index < 0 || pick.song < 0 || !songFileExists(app, pick.index, pick.song))
                continue;
            return pick;
        }
    }

    // Keyword part. Its pick, like the internet part's, sets pickIsStation and
    // customInternetPick itself: the station stays tuned while its draw alternates between songs
    // and its own internet stations, so this is no tuning.
    if (localMusic && d - local <= keyword && !station.localMusicKeywords.empty()) {
        p.customInternetPick = false;
        p.pickIsStation = false;
        std::vector<SongRef> found;
        std::vector<SongRef> last;
        for (const std::string& word : station.localMusicKeywords) {
            last = findSongs(app, word);
            found.insert(found.end(), last.begin(), last.end());
        }
        {
            // Each keyword's search replaces the shared results: the last one's remain.
            std::lock_guard lock(app.stations.search.resultsMutex);
            app.stations.search.results = std::move(last);
        }
        if (found.empty())
            return selectNext(app);
        std::uniform_int_distribution<size_t> entry(0, found.size() - 1);
        for (int i = 0; i < kCustomTries; ++i) {
            const SongRef ref = found[entry(engine)];
            if (ref.playlist < 0 || ref.song < 0 || !songFileExists(app, ref.playlist, ref.song))
                continue;
            const int32_t kind = kindFromExtension(*songAt(app, ref.playlist, ref.song));
            takeKind(app, kind);
            recordSongStart(app, kind, ref.song, ref.playlist);
            return Pick{ref.playlist, ref.song, 0, false};
        }
        return selectNext(app);
    }

    // Internet part.
    if (d - local - keyword <= internet) {
        std::vector<int32_t> candidates;
        const auto& own = station.internetRadioStations;
        for (size_t i = 0; i < own.size(); ++i)
            if (own[i].isValid && own[i].isIncluded)
                candidates.push_back(int32_t(i));
        if (!candidates.empty()) {
            const int32_t index =
                candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(engine)];
            p.customInternetPick = true;
            p.pickIsStation = true;
            p.customInternetIndex = index;
            p.internetStationIndex = 0;
            takeKind(app, 3);
            recordSongStart(app, 3, 0, 0);
            return Pick{index, 0, 0, true};
        }
    }
    return selectNext(app);
}

void setLocalMusicEnabled(App& app, bool enabled) {
    app.stations.selection.localMusicEnabled = enabled;
}

bool localMusicEnabled(const App& app) {
    return app.stations.selection.localMusicEnabled;
}

} // namespace tr

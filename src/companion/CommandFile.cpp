#include "companion/CommandFile.hpp"

#include "app/App.hpp"
#include "audio/Loader.hpp"
#include "audio/Loudness.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "audio/Soundfonts.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Paths.hpp"
#include "companion/Lifecycle.hpp"
#include "companion/SongInfo.hpp"
#include "stations/NowPlaying.hpp"
#include "stations/StationList.hpp"

#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <locale>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace tr {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !isSpace(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A whole word read as a number of type T; nothing for any other text, for a value out of the
// type's range, and for infinities and NaN (a NaN volume would be saved as null and make the
// settings file unreadable).
template <typename T>
std::optional<T> number(const std::vector<std::string_view>& words, size_t i) {
    if (i >= words.size())
        return std::nullopt;
    std::string_view w = words[i];
    if (w.size() > 1 && w[0] == '+' && w[1] != '-')
        w.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), value);
    if (error != std::errc() || end != w.data() + w.size())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value))
            return std::nullopt;
    }
    return value;
}

// As the standard output stream prints a float.
std::string printed(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

void setFavoriteCountFromGame(App& app, int32_t count) {
    if (internetStationPlaying(app)) {
        // Only an entry of the user's own list has a count to set.
        if (InternetStation* station = currentInternetStation(app))
            station->favoriteCount = count;
        return;
    }
    if (Song* song = currentSong(app)) {
        song->favoriteCount = count;
        if (count < 1)
            song->isFavorite = 0;
        app.library.favoriteEdits += 1;
    }
}

void playGivenSong(App& app, int32_t playlist, int32_t song) {
    const Library& library = app.library.playlists;
    if (playlist < 0 || size_t(playlist) >= library.size() || song < 0 ||
        size_t(song) >= library[size_t(playlist)].songs.size())
        return;
    SequencerState& s = app.stations.player.sequencer;
    s.givenPlaylistIndex = playlist;
    s.givenSongIndex = song;
    s.playGivenSong = true;
    changeSong(app);
    s.playGivenSong = false;
}

void cycleFavoritesFilter(App& app) {
    PlayerState& p = app.stations.player;
    p.favoritesFilter = p.favoritesFilter >= 0 && p.favoritesFilter < 2 ? p.favoritesFilter + 1 : 0;
    // The mode follows the filter; nothing is tuned, so the other mode flags stay.
    p.stationMode = p.favoritesFilter + 1;
    app.display.displayRefreshRequested = true;
}

// Sets `target` from the integer argument, if there is one.
void setInt(const std::vector<std::string_view>& words, int& target) {
    if (auto v = number<int32_t>(words, 1))
        target = *v;
}

struct CommandsRunning {
    explicit CommandsRunning(bool& flag) : flag_(flag) { flag_ = true; }
    ~CommandsRunning() { flag_ = false; }
    CommandsRunning(const CommandsRunning&) = delete;
    CommandsRunning& operator=(const CommandsRunning&) = delete;

private:
    bool& flag_;
};

} // namespace

std::string channelFolder(const App& app) {
    return app.paths.tarrowmerePath.empty() ? std::string(".") : app.paths.tarrowmerePath;
}

void writeRunningMarker(App& app, const std::string& text) {
    const std::string path = joinPath(channelFolder(app), "MusicRunning.txt");
    logErr("Trying to write to: " + path);
    if (writeFileAtomic(path, text))
        logErr("File written successfully.");
    else
        logErr("Failed to open " + path + " for writing.");
}

void pollCommandFile(App& app) {
    if (app.companion.runningCommands)
        return;
    const std::string path = joinPath(channelFolder(app), "commands.txt");
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    ::close(in);
    if (text.empty())
        return;
    // Emptied before the commands run, so that nothing a command does (a message box, a song
    // change) can lead to the same batch running twice.
    const int out = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out >= 0)
        ::close(out);

    CommandsRunning running(app.companion.runningCommands);
    std::string_view rest = text;
    // After an exit asked for inside a command's message box, nothing more runs.
    while (!rest.empty() && !app.stateSaved) {
        const size_t end = rest.find('\n');
        executeCommandLine(app, rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
}

void executeCommandLine(App& app, std::string_view line) {
    const std::vector<std::string_view> words = splitWords(line);
    if (words.empty())
        return;
    const std::string_view command = words[0];
    MusicSettings& s = app.settings;
    PlayerState& p = app.stations.player;
    if (command == "NEXT_SONG") {
        logOut("Next Song...");
        changeSong(app);
    } else if (command == "POS") {
        if (auto seconds = number<float>(words, 1)) {
            logOut("Change position to " + printed(*seconds) + " seconds...");
            // After a next-song command, in the song it brings once that is open.
            whenLoaded(app, [at = *seconds](App& a) {
                if (engine::AudioEngine* eng = audioEngine(a))
                    eng->seek(playingHandle(a), at);
            });
        }
    } else if (command == "VOL") {
        if (auto level = number<float>(words, 1)) {
            logOut("Change volume to " + printed(*level) + "...");
            s.volumeLevel = *level;
            applyVolumeLevel(app);
        }
    } else if (command == "songPlayDurationMax") {
        setInt(words, s.songPlayDurationMax);
    } else if (command == "songPlayDurationMin") {
        setInt(words, s.songPlayDurationMin);
    } else if (command == "FADE_DURATION_MS") {
        setInt(words, s.FADE_DURATION_MS);
    } else if (command == "rawMidi") {
        setInt(words, s.rawMIDI);
    } else if (command == "rawTracker") {
        setInt(words, s.rawTracker);
    } else if (command == "rawMP3") {
        setInt(words, s.rawMP3);
    } else if (command == "rawFav") {
        setInt(words, s.rawFav);
    } else if (command == "favoriteCount") {
        if (auto count = number<int32_t>(words, 1))
            setFavoriteCountFromGame(app, *count);
    } else if (command == "PLAY_SONG") {
        auto playlist = number<int32_t>(words, 1);
        auto song = number<int32_t>(words, 2);
        if (playlist && song)
            playGivenSong(app, *playlist, *song);
    } else if (command == "favoritesOnly") {
        cycleFavoritesFilter(app);
    } else if (command == "PREVIOUS_SONG") {
        previousSong(app);
    } else if (command == "SHUFFLE") {
        p.shuffle = !p.shuffle;
        app.display.fullRepaintRequested = 1;
    } else if (command == "NEXT_PLAYLIST") {
        nextStation(app);
        app.display.fullRepaintRequested = 1;
    } else if (command == "NEXT_SOUNDFONT") {
        nextSoundfont(app);
        app.display.fullRepaintRequested = 1;
    }
}

void runCommandChannel(App& app) {
    pollCommandFile(app);
    fillSongInfo(app);
    writeSongInfo(app);
}

} // namespace tr

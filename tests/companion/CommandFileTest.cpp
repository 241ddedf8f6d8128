// commands.txt: the command table, the poll that empties the file, and the guard against a
// second poll from inside a command's message box.

#include "companion/CommandFile.hpp"
#include "app/App.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Sequencer.hpp"
#include "companion/Lifecycle.hpp"
#include "library/Lifecycle.hpp"
#include "stations/Lifecycle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

// A player without audio whose game folder is a temporary folder, with two local songs.
struct Channel {
    TempDir game;
    RecordingUi ui;
    App app{ui, game.str(), 7u};
    CapturedLog log;

    Channel() {
        app.paths.dataFolder = game.str();
        app.paths.tarrowmerePath = game.str();
        app.audio.loudness.realTimeVolume = false;
        app.library.playlists.resize(1);
        app.library.playlists[0].albumName = "Rock";
        app.library.playlists[0].songs = {{"/m/Rock/a.mp3", 1, 0, 5, MusicType::Mp3},
                                          {"/m/Rock/b.mp3", 0, 0, 0, MusicType::Mp3}};
        app.audio.loadedPlaylistIndex = 0;
        app.audio.loadedSongIndex = 0;
        app.audio.currentSongPath = "/m/Rock/a.mp3";
        app.stations.player.currentKind = ItemKind::Mp3;
        app.radio.internetStations.resize(2);
        recountLibrary(app);
    }
    Song& song() { return app.library.playlists[0].songs[0]; }
    fs::path commands() const { return game.path() / "commands.txt"; }
};

TEST(CommandLine, SettingsAndFlags) {
    struct Case {
        const char* line;
        std::function<double(App&)> value; // what the line may change
        std::optional<double> expected;    // after the line; none: unchanged
    };
    auto volume = [](App& a) { return double(a.audio.loudness.currentVolume); };
    auto level = [](App& a) { return double(a.settings.volumeLevel); };
    auto maxTime = [](App& a) { return double(a.settings.songPlayDurationMax); };
    auto rawMidi = [](App& a) { return double(a.settings.rawMIDI); };
    auto shuffle = [](App& a) { return double(a.stations.player.shuffle); };
    const Case cases[] = {
        {"VOL 2", volume, 2.0}, // not clamped
        {"VOL 2", level, 2.0},
        {"VOL 0.25", volume, 0.25},
        {"VOL nan", level, std::nullopt},
        {"VOL NaN", level, std::nullopt},
        {"VOL -inf", level, std::nullopt},
        {"VOL 1e39", level, std::nullopt}, // beyond a float
        {"VOL", level, std::nullopt},
        {"VOL loud", level, std::nullopt},
        {"VOL 0.5x", level, std::nullopt},
        {"songPlayDurationMax 77", maxTime, 77},
        {"songPlayDurationMax 77\r", maxTime, 77},    // a CRLF line
        {"  songPlayDurationMax\t77  ", maxTime, 77}, // any white space
        {"songPlayDurationMax 77 12", maxTime, 77},   // further words are ignored
        {"songPlayDurationMax 7.5", maxTime, std::nullopt},
        {"songPlayDurationMax 3000000000", maxTime, std::nullopt}, // beyond 32 bits
        {"songPlayDurationMax nan", maxTime, std::nullopt},
        {"songplaydurationmax 77", maxTime, std::nullopt}, // commands are case-sensitive
        {"rawMidi 7", rawMidi, 7},
        {"rawMIDI 7", rawMidi, std::nullopt},
        {"SHUFFLE", shuffle, 0},
        {"shuffle", shuffle, std::nullopt},
        {"", shuffle, std::nullopt},
        {"NOTHING 1 2", shuffle, std::nullopt},
    };
    for (const Case& c : cases) {
        Channel ch;
        const double before = c.value(ch.app);
        executeCommandLine(ch.app, c.line);
        EXPECT_DOUBLE_EQ(c.value(ch.app), c.expected.value_or(before)) << c.line;
    }
}

TEST(CommandLine, EveryIntegerSettingHasItsCommand) {
    Channel ch;
    MusicSettings& s = ch.app.settings;
    for (const char* line :
         {"songPlayDurationMax 201", "songPlayDurationMin 202", "FADE_DURATION_MS 203",
          "rawMidi 204", "rawTracker 205", "rawMP3 206", "rawFav 207"})
        executeCommandLine(ch.app, line);
    EXPECT_EQ((std::vector<int>{s.songPlayDurationMax, s.songPlayDurationMin, s.FADE_DURATION_MS,
                                s.rawMIDI, s.rawTracker, s.rawMP3, s.rawFav}),
              (std::vector<int>{201, 202, 203, 204, 205, 206, 207}));
    EXPECT_EQ(ch.log.count("Change volume to"), 0);
    executeCommandLine(ch.app, "VOL 0.75");
    EXPECT_EQ(ch.log.count("Change volume to 0.75..."), 1);
    EXPECT_EQ(ch.app.display.fullRepaintRequested, 0);
    executeCommandLine(ch.app, "SHUFFLE");
    EXPECT_NE(ch.app.display.fullRepaintRequested, 0);
}

TEST(CommandLine, FavoriteCountOnTheSongOrOnAStationOfTheUsersList) {
    Channel ch;
    executeCommandLine(ch.app, "favoriteCount 3");
    EXPECT_EQ(ch.song().favoriteCount, 3);
    EXPECT_EQ(ch.song().isFavorite, 1);
    executeCommandLine(ch.app, "favoriteCount 0");
    EXPECT_EQ(ch.song().isFavorite, 0);
    executeCommandLine(ch.app, "favoriteCount 4");
    EXPECT_EQ(ch.song().favoriteCount, 4);
    EXPECT_EQ(ch.song().isFavorite, 0); // a count alone does not make a favourite

    // Indices from before a rebuild name nothing.
    ch.app.audio.loadedSongIndex = 9;
    executeCommandLine(ch.app, "favoriteCount 8");
    EXPECT_EQ(ch.song().favoriteCount, 4);

    PlayerState& p = ch.app.stations.player;
    p.currentKind = ItemKind::InternetStation;
    p.pickIsStation = true;
    p.internetStationIndex = 1;
    executeCommandLine(ch.app, "favoriteCount 6");
    EXPECT_EQ(ch.app.radio.internetStations[1].favoriteCount, 6);
    EXPECT_EQ(ch.song().favoriteCount, 4);

    // A directory result and a custom station's own station are no entry of the list.
    p.searchResultsMode = true;
    executeCommandLine(ch.app, "favoriteCount 9");
    p.searchResultsMode = false;
    p.customInternetPick = true;
    p.internetStationIndex = 0;
    executeCommandLine(ch.app, "favoriteCount 9");
    EXPECT_EQ(ch.app.radio.internetStations[0].favoriteCount, 0);
    EXPECT_EQ(ch.app.radio.internetStations[1].favoriteCount, 6);
}

TEST(CommandFile, RunsEveryLineThenIsLeftEmpty) {
    Channel ch;
    ch.game.write("commands.txt", "favoritesOnly\r\nfavoritesOnly\nnext_song\nrawFav 12");
    pollCommandFile(ch.app);
    // Two lines in one file: the filter advances twice.
    EXPECT_EQ(ch.app.stations.player.favoritesFilter, 2);
    EXPECT_EQ(ch.app.stations.player.stationMode, 3);
    EXPECT_EQ(ch.app.settings.rawFav, 12); // the last line needs no line end
    EXPECT_EQ(ch.log.count("Next Song..."), 0);
    ASSERT_TRUE(fs::exists(ch.commands()));
    EXPECT_EQ(fs::file_size(ch.commands()), 0u);

    ch.game.write("commands.txt", "favoritesOnly\n");
    pollCommandFile(ch.app);
    EXPECT_EQ(ch.app.stations.player.favoritesFilter, 0);
    EXPECT_EQ(ch.app.stations.player.stationMode, 1);
}

TEST(CommandFile, MissingFileIsNotCreatedAndNoFolderMeansTheWorkingDirectory) {
    Channel ch;
    pollCommandFile(ch.app);
    EXPECT_FALSE(fs::exists(ch.commands()));
    ch.app.paths.tarrowmerePath.clear();
    EXPECT_EQ(channelFolder(ch.app), ".");
}

// A UI whose message box runs a timer tick of its own event loop, as a real one does.
class NestedLoopUi final : public UiService {
public:
    void messageBox(const std::string& title, const std::string& text, MessageIcon) override {
        boxes.push_back(title + ": " + text);
        if (duringBox)
            duringBox();
    }
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    void openWebPage(const std::string&) override {}
    void post(std::function<void()>) override {}

    std::vector<std::string> boxes;
    std::function<void()> duringBox;
};

TEST(CommandFile, AMessageBoxOfACommandDoesNotRunCommandsAgain) {
    TempDir game;
    NestedLoopUi ui;
    App app(ui, game.str(), 7u);
    app.paths.tarrowmerePath = game.str();
    // No soundfont is known: NEXT_SOUNDFONT shows its message box, in which timer 3 fires and
    // the game writes its next batch.
    ui.duringBox = [&] {
        game.write("commands.txt", "rawFav 33\n");
        pollCommandFile(app);
    };
    game.write("commands.txt", "NEXT_SOUNDFONT\nNEXT_SOUNDFONT\n");
    pollCommandFile(app);
    EXPECT_EQ(ui.boxes, (std::vector<std::string>{"Error: No soundfont files found.",
                                                  "Error: No soundfont files found."}));
    EXPECT_EQ(app.settings.rawFav, 50);
    EXPECT_EQ(app.display.fullRepaintRequested, 1);
    // The batch written meanwhile runs at the next poll.
    ui.duringBox = nullptr;
    pollCommandFile(app);
    EXPECT_EQ(app.settings.rawFav, 33);
}

class PlayingChannel : public PlayerFixture {
protected:
    void SetUp() override {
        useLibrary({{media().mp3, media().flac, media().m4a}, {media().module}});
        app->paths.tarrowmerePath = data.str();
        useBuiltInStations(*app);
        tuneFirstStation(*app);
        startPlaying();
    }
    void run(const std::string& text) {
        data.write("commands.txt", text);
        pollCommandFile(*app);
        settleLoad(); // a song change loads on a worker
    }
};

TEST_F(PlayingChannel, NextSongThenPositionSeeksInTheNewSong) {
    const Handle before = playing();
    run("NEXT_SONG\nPOS 12.5\n");
    ASSERT_NE(playing(), before);
    EXPECT_NEAR(eng().position(playing()), 12.5, 0.05);
    EXPECT_EQ(log.count("Next Song..."), 1);
    EXPECT_EQ(log.count("Change position to 12.5 seconds..."), 1);
    for (const char* bad : {"POS nan", "POS inf", "POS ten"}) {
        run(bad);
        EXPECT_NEAR(eng().position(playing()), 12.5, 0.05) << bad;
    }
    EXPECT_EQ(log.count("Change position to"), 1);
}

TEST_F(PlayingChannel, PlaySongTakesTheRequestOnceAndIgnoresIndicesOutside) {
    const Handle before = playing();
    for (const char* ignored : {"PLAY_SONG 1", "PLAY_SONG 2 0", "PLAY_SONG 0 3", "PLAY_SONG -1 0",
                                "PLAY_SONG 0 x", "play_song 1 0"}) {
        run(ignored);
        EXPECT_EQ(playing(), before) << ignored;
    }
    run("PLAY_SONG 1 0\n");
    EXPECT_NE(playing(), before);
    EXPECT_EQ(app->audio.currentSongPath, media().module);
    EXPECT_FALSE(app->stations.player.sequencer.playGivenSong);
}

TEST_F(PlayingChannel, PreviousSongPlaylistAndSoundfont) {
    // The history keeps a song that has played long enough (this clock counts it 12 s).
    pullMs(2000);
    run("NEXT_SONG\n");
    const std::string second = app->audio.currentSongPath;
    pullMs(2000);
    run("NEXT_SONG\n");
    pullMs(2000);
    run("PREVIOUS_SONG\n");
    EXPECT_EQ(app->stations.player.historyPosition, 1);
    EXPECT_EQ(app->audio.currentSongPath, second);

    const int font = app->audio.soundfonts.currentSoundfontIndex;
    const int station = app->stations.player.stationListIndex;
    run("NEXT_PLAYLIST\nNEXT_SOUNDFONT\n");
    EXPECT_NE(app->stations.player.stationListIndex, station);
    EXPECT_NE(app->audio.soundfonts.currentSoundfontIndex, font);
    EXPECT_EQ(app->display.fullRepaintRequested, 1);
    EXPECT_TRUE(ui.messages().empty());
}

} // namespace
} // namespace tr::test

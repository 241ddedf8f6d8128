// The player with the internet radio wired in: a station of the rotation plays from the local
// stream server and its stream title reaches the display texts; when its address breaks, the
// stream loader finds the station again through the fake directory and plays the new address.

#include "audio/Sequencer.hpp"
#include "audio/StationHooks.hpp"
#include "radio/Lifecycle.hpp"
#include "radio/StationLists.hpp"
#include "radio/StreamTags.hpp"
#include "support/FakeDirectory.hpp"
#include "support/StreamServer.hpp"

#include "audio/Lifecycle.hpp"
#include "audio/Loader.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Slots.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#ifdef TR_HAVE_PANEL
#include "audio/Loudness.hpp"
#include "display/DisplayState.hpp"
#include "display/Frame.hpp"
#include "display/Lifecycle.hpp"
#include "display/PanelModel.hpp"
#include "display/PanelText.hpp"
#include "display/RecordingCanvas.hpp"
#include "ui/PanelSource.hpp"
#include "ui/PanelWidget.hpp"

#include <QApplication>

#include <cstdlib>
#endif

namespace tr::test {
namespace {

StreamResponse liveStation(const std::string& mp3) {
    StreamResponse r;
    r.statusLine = "ICY 200 OK";
    r.headers = {"Content-Type: audio/mpeg", "icy-name:Tarrow FM", "icy-genre:folk"};
    r.body = mp3;
    r.metaInt = 4000;
    r.titles = {{0, "StreamTitle='Night Owl - Lantern';StreamUrl='';"}};
    r.repeat = true;
    return r;
}

class RadioPlayback : public PlayerFixture {
protected:
    void SetUp() override {
        const std::string mp3 = encodeSineStream(data.path() / "live.mp3", "mp3", 440, 8);
        ASSERT_FALSE(mp3.empty());
        streams.route("/live", liveStation(mp3));
        streams.route("/moved", liveStation(mp3));

        useLibrary({{media().mp3}});
        MusicSettings& s = app->settings;
        s.rawMIDI = s.rawMP3 = s.rawTracker = s.rawFav = 0;
        s.rawRadio = 100;
        InternetStation station;
        station.name = "Tarrow FM";
        station.url = streams.url("/live");
        station.tags = {"folk", "acoustic"};
        app->radio.internetStations = {station};
        updateInternetStationCount(*app);
        app->radio.directoryMirrors = {directory.baseUrl()};
        installStationHooks(*app);
        startPlaying(); // the first draw of a run never yields radio: a local song
    }

    // Song changes until an internet station plays (the kind draw may still give the local
    // song its share).
    bool changeToStation() {
        for (int i = 0; i < 10; ++i) {
            change();
            if (app->stations.player.pickIsStation)
                return playing() != 0 && eng().streamKind(playing()) == engine::StreamKind::Network;
            waitForRelease();
        }
        return false;
    }
    // Timer 4's refresh until the stream title has arrived.
    bool titleArrives(const std::string& title) {
        return runUntil(
            [&] {
                refreshStationTags(*app, engineStreamTags(eng(), playing()));
                return app->radio.songTitle == title;
            },
            10.0);
    }

    FakeDirectory directory;
    StreamServer streams;
};

TEST_F(RadioPlayback, StationOfTheRotationPlaysAndShowsItsTitle) {
    ASSERT_TRUE(changeToStation());
    EXPECT_EQ(app->audio.currentTitle, "Tarrow FM");
    EXPECT_TRUE(titleArrives("'Night Owl - Lantern'"));
    EXPECT_EQ(app->radio.stationName, "Tarrow FM");
    EXPECT_EQ(app->radio.genre, "folk > acoustic"); // the station's own tags
    EXPECT_EQ(app->radio.windowStationName, "Tarrow FM");
    EXPECT_EQ(streams.requestCount("/live"), 1);

#ifdef TR_HAVE_PANEL
    // The panel at twice the design size, with the shipped textures. TR_SCREENSHOT_DIR, when
    // set, receives the picture.
    if (const char* source = std::getenv("TR_SOURCE_DIR"))
        app->paths.workingDirectory = std::string(source) + "/data";
    loadDefaultTextures(*app);
    int argc = 1;
    char name[] = "radio_playback_tests";
    char* argv[] = {name, nullptr};
    QApplication qt(argc, argv);
    PanelWidget panel(*app, nullptr);
    panel.resize(1000, 310);
    panel.show();
    QApplication::processEvents();
    const QImage frame = panel.renderFrame();
    EXPECT_EQ(app->display.stationLine, "'Night Owl - Lantern'");
    EXPECT_NE(app->display.breadcrumb.find("Night Owl - Lantern"), std::string::npos)
        << app->display.breadcrumb;
    const std::string shot = data.str() + "/internet-station.png";
    EXPECT_TRUE(frame.save(QString::fromStdString(shot)));
    if (const char* dir = std::getenv("TR_SCREENSHOT_DIR"))
        frame.save(QString::fromStdString(std::string(dir) + "/internet-station.png"));
    panel.hide();
    releaseTextures(*app);
#endif
}

TEST_F(RadioPlayback, BrokenAddressIsRepairedThroughTheDirectoryAndPlays) {
    app->radio.internetStations[0].url = streams.url("/gone");
    directory.answerAllSearches({200, "application/json",
                                 stationsJson({{"Tarrow FM", streams.url("/gone"), 40},
                                               {"Tarrow FM", streams.url("/moved"), 12}}),
                                 false});
    ASSERT_TRUE(changeToStation());
    EXPECT_EQ(log.count("Found valid URL for station 'Tarrow FM': " + streams.url("/moved")), 1);
    EXPECT_EQ(log.count("URL fixed. Retrying..."), 1);
    EXPECT_EQ(app->radio.internetStations[0].url, streams.url("/moved"));
    EXPECT_TRUE(titleArrives("'Night Owl - Lantern'"));

    // The repaired address was saved.
    app->radio.internetStations.clear();
    ASSERT_TRUE(loadInternetStations(*app, internetStationsFile(*app)));
    EXPECT_EQ(app->radio.internetStations.at(0).url, streams.url("/moved"));
}

#ifdef TR_HAVE_PANEL
// The station list tuned to a dead station: the player moves on to the next one, and what the
// panel shows names the station that plays, also once the repair search has reset the tuning.
TEST_F(RadioPlayback, PanelNamesTheStationThatPlaysAfterADeadOne) {
    InternetStation dead;
    dead.name = "Dead FM";
    dead.url = streams.url("/gone");
    dead.tags = {"gone"};
    app->radio.internetStations.insert(app->radio.internetStations.begin(), dead);
    updateInternetStationCount(*app);
    PlayerState& p = app->stations.player;
    p.stationMode = 4;
    p.pickIsStation = true;
    p.internetStationIndex = 0;
    change();
    ASSERT_NE(playing(), 0u);

    for (int check = 0; check < 2; ++check) {
        PanelModel m;
        collectPanelModel(*app, m);
        EXPECT_EQ(m.title, "Tarrow FM") << check;
        EXPECT_EQ(m.breadcrumb.find("Dead FM"), std::string::npos) << m.breadcrumb;
        EXPECT_NE(m.breadcrumb.find("Tarrow FM > folk > acoustic"), std::string::npos)
            << m.breadcrumb;
        run(3.0); // the repair search's reset of the results view arrives meanwhile
    }
}

// A station that cannot be opened is never swapped in: the player gives it up for local music,
// and the panel shows no stream texts of the station before and no "nan".
TEST_F(RadioPlayback, StationThatCannotBeOpenedLeavesNoTextsOfTheStationBefore) {
    ASSERT_TRUE(changeToStation());
    EXPECT_TRUE(titleArrives("'Night Owl - Lantern'"));
    waitForRelease();
    app->radio.internetStations[0].url = streams.url("/gone");
    change();
    ASSERT_NE(playing(), 0u);
    EXPECT_FALSE(app->stations.player.pickIsStation); // local music instead
    for (int tick = 0; tick < 4; ++tick) {
        refreshStationTags(*app, engineStreamTags(eng(), playing())); // timer 4
        pullMs(250);
        loudnessStep(*app);
        PanelModel m;
        collectPanelModel(*app, m);
        EXPECT_NE(m.title, "Tarrow FM");
        EXPECT_EQ(m.breadcrumb.find("Night Owl"), std::string::npos) << m.breadcrumb;
        EXPECT_EQ(m.breadcrumb.find("Unknown"), std::string::npos) << m.breadcrumb;
        RecordingCanvas canvas(500, 155);
        drawFrame(app->display, app->settings, m, canvas, Scale{1, 1});
        for (const RecordingCanvas::Text& t : canvas.texts)
            EXPECT_EQ(t.text.find("nan"), std::string::npos) << t.text;
    }
}
#endif

// The only station never answers and the directory knows only dead addresses for it. The song
// change opens it on the loader worker while the local song plays on, gives it up after three
// stations' attempts and plays local music instead. What shows that the window never waits for
// the network: every open and repair runs on another thread than the window's, the change
// returns with the load still running, and the window's loop steps on while an open waits
// (each waits 600 ms for an answer). How long a step takes is measured by bench/audio.
TEST_F(RadioPlayback, DeadStationNeverHoldsTheWindowAndLocalMusicPlaysOn) {
    using Clock = std::chrono::steady_clock;
    streams.route("/silent", noAnswer());
    app->radio.internetStations[0].url = streams.url("/silent");
    app->radio.requestTimeout = std::chrono::milliseconds(600);
    const std::string dead = "http://127.0.0.1:" + std::to_string(closedPort()) + "/stream";
    directory.answerAllSearches(
        {200, "application/json", stationsJson({{"Tarrow FM", dead, 5}}), false});
    // Where the network work runs, and whether the loop stepped while an open waited.
    std::mutex seenLock;
    std::set<std::thread::id> networkThreads;
    std::atomic<int> openWaiting{0};
    std::atomic<int> stepsDuringOpens{0};
    StationHooks& hooks = app->audio.stations;
    auto open = hooks.openUrlStream;
    hooks.openUrlStream = [&, open](App& a, engine::AudioEngine& e, const std::string& url) {
        {
            std::lock_guard lock(seenLock);
            networkThreads.insert(std::this_thread::get_id());
        }
        openWaiting.fetch_add(1);
        const Handle h = open(a, e, url);
        openWaiting.fetch_sub(1);
        return h;
    };
    auto repair = hooks.repairStationUrl;
    hooks.repairStationUrl = [&, repair](App& a, const std::string& name) {
        {
            std::lock_guard lock(seenLock);
            networkThreads.insert(std::this_thread::get_id());
        }
        return repair(a, name);
    };
    holdClockForLoads = false; // the load takes the time it takes; the audio goes on
    run(1.0);                  // the first song's fade-in
    const Handle local = playing();
    ASSERT_NE(local, 0u);
    ASSERT_FALSE(app->stations.player.pickIsStation);
    eng().seek(local, 0.0); // 40 s ahead of it: it cannot reach its end during the load

    changeSong(*app);
    EXPECT_TRUE(loadPending(*app)); // the change did not wait for the station
    double longestMs = 0;
    int silentSteps = 0;
    auto last = Clock::now();
    const auto until = last + std::chrono::seconds(120);
    while (loadPending(*app) && Clock::now() < until) {
        // What the window's event loop runs: audio, posted work, timer 1. The audio goes at
        // about the pace of the clock on the wall, so that however long the opens take on a
        // loaded machine, the local song does not reach its end (and its own change) first.
        pullMs(2);
        if (clock.frames() >= nextTickFrame) {
            nextTickFrame = clock.frames() + 44100 / 4;
            tick();
        }
        if (openWaiting.load() > 0)
            stepsDuringOpens.fetch_add(1);
        if (eng().channelState(local) != engine::ChannelState::Playing)
            ++silentSteps;
        const auto now = Clock::now();
        longestMs =
            std::max(longestMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(loadPending(*app));
    RecordProperty("longest_loop_step_ms", std::to_string(longestMs));
    {
        std::lock_guard lock(seenLock);
        EXPECT_FALSE(networkThreads.empty());
        EXPECT_EQ(networkThreads.count(std::this_thread::get_id()), 0u);
    }
    EXPECT_GT(stepsDuringOpens.load(), 0); // the loop went on while an open waited
    EXPECT_EQ(silentSteps, 0);             // the local song played through the whole load
    EXPECT_EQ(streams.requestCount("/silent"), 3 * 3);
    EXPECT_EQ(log.count("Failed to create stream after 3 attempts."), 3);

    // Given up for a local song, which now plays; the old one fades out.
    ASSERT_TRUE(settleLoad());
    EXPECT_FALSE(app->stations.player.pickIsStation);
    EXPECT_NE(playing(), local);
    EXPECT_EQ(eng().channelState(playing()), engine::ChannelState::Playing);
    EXPECT_EQ(eng().streamKind(playing()), engine::StreamKind::Compressed);
}

// The player exits while the song change waits on a station that never answers (60 s allowed):
// the open gives up at once instead of holding the exit for its time limit.
TEST_F(RadioPlayback, ExitDoesNotWaitForAStationThatNeverAnswers) {
    using Clock = std::chrono::steady_clock;
    streams.route("/silent", noAnswer());
    app->radio.internetStations[0].url = streams.url("/silent");
    app->radio.requestTimeout = std::chrono::seconds(60);
    PlayerState& p = app->stations.player;
    p.stationMode = 4;
    p.pickIsStation = true;
    p.internetStationIndex = 0;
    changeSong(*app);
    ASSERT_TRUE(loadPending(*app));
    for (int i = 0; i < 100 && streams.requestCount("/silent") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(streams.requestCount("/silent"), 1);

    const auto started = Clock::now();
    // The audio clock stands still from here, as it does once a player ends: a fade-in still
    // measuring on it must not wait for audio that will never be pulled.
    clock.stop();
    app.reset(); // stops and joins every worker, the loader among them
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    RecordProperty("exit_seconds", std::to_string(seconds));
    EXPECT_LT(seconds, 10.0); // far below the station's 60 s
}

// A station that stops sending while it plays ends after the stall limit (here 1.5 s): the
// player moves on instead of playing silence. Real-time output (SDL's dummy driver), since a
// stall is time passing with nothing to play.
TEST_F(RadioPlayback, StationThatStallsEndsAfterTheStallLimit) {
    const std::string mp3 = encodeSineStream(data.path() / "stall.mp3", "mp3", 440, 8);
    StreamResponse stalling = liveStation(mp3);
    stalling.stallAfter = 24000; // about 1.5 s of audio, then nothing
    stalling.repeat = false;
    streams.route("/stalls", stalling);
    app->radio.internetStations[0].url = streams.url("/stalls");
    releaseAudio(*app);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    app->audio.engineOptions.output = engine::EngineOptions::Output::Device;
    startAudioOnly();
    SequencerState& s = app->stations.player.sequencer;
    s.stallLimitSeconds = 1.5;
    PlayerState& p = app->stations.player;
    p.stationMode = kModeInternet; // plays until it is changed (or stalls)
    p.pickIsStation = true;
    p.internetStationIndex = 0;
    change();
    ASSERT_TRUE(p.pickIsStation);
    const Handle station = playing();
    ASSERT_NE(station, 0u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (playing() == station && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pullMs(50);
        tick();
    }
    EXPECT_NE(playing(), station);
    EXPECT_EQ(log.count("The station has sent nothing for 1 seconds: moving on."), 1);
}

} // namespace
} // namespace tr::test

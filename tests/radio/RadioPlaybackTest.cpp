// The player with the internet radio wired in: a station of the rotation plays from the local
// stream server and its stream title reaches the display texts; when its address breaks, the
// stream loader finds the station again through the fake directory and plays the new address.

#include "radio/Lifecycle.hpp"
#include "radio/StationHooks.hpp"
#include "radio/StationLists.hpp"
#include "radio/StreamTags.hpp"
#include "stations/Sequencer.hpp"
#include "support/FakeDirectory.hpp"
#include "support/StreamServer.hpp"

#include "audio/PlayerFixture.hpp"
#include "audio/Slots.hpp"

#ifdef TR_HAVE_PANEL
#include "display/Lifecycle.hpp"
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
            changeSong(*app);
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
    panel.renderFrame();
    EXPECT_EQ(app->display.stationLine, "'Night Owl - Lantern'");
    EXPECT_NE(app->display.breadcrumb.find("Night Owl - Lantern"), std::string::npos)
        << app->display.breadcrumb;
    const std::string shot = data.str() + "/internet-station.png";
    EXPECT_TRUE(panel.backBuffer().save(QString::fromStdString(shot)));
    if (const char* dir = std::getenv("TR_SCREENSHOT_DIR"))
        panel.backBuffer().save(QString::fromStdString(std::string(dir) + "/internet-station.png"));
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

} // namespace
} // namespace tr::test

// songInfo.txt: its layout byte by byte, what it takes from the player, and its writing.

#include "companion/SongInfo.hpp"
#include "app/App.hpp"
#include "audio/PlayerFixture.hpp"
#include "companion/CommandFile.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

template <typename T> T at(const std::string& bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST(SongInfo, LayoutByteByByte) {
    SongInfoRecord r;
    r.title = "Ab";
    r.subtitle = "c";
    r.position = 1.5;
    r.lengthBytes = 3528000;
    r.length = 10.0;
    r.positionBytes = 529200;
    r.volume = 0.75f;
    r.favoriteCount = 3;
    r.fadeDurationMs = 8000;
    r.rawFav = 50;
    r.rawMidi = 51;
    r.rawMp3 = 52;
    r.rawTracker = 53;
    r.rawRadio = 20;
    r.songsBeforeSoundfontChange = 1;
    r.songPlayDurationMin = 45;
    r.songPlayDurationMax = 110;
    r.iSongPlayDurationMin = 60;
    r.iSongPlayDurationMax = 180;
    r.loadedSongIndex = 7;
    r.loadedPlaylistIndex = 2;
    r.fadeOutStart = 9.25;
    r.startPosition = 0.5;
    r.stationMode = 4;
    // Made apart from the program, field by field in little-endian order.
    EXPECT_EQ(hex(formatSongInfo(r)),
              "02000000"
              "4162"
              "01000000"
              "63"
              "000000000000f83f"
              "40d5350000000000"
              "0000000000002440"
              "3013080000000000"
              "0000403f"
              "03000000401f00003200000033000000340000003500000014000000010000002d000000"
              "6e0000003c000000b40000000700000002000000"
              "0000000000802240"
              "000000000000e03f"
              "04000000");
}

class SongInfoOfPlayer : public PlayerFixture {
protected:
    std::string written() { return readFile(data.path() / "songInfo.txt"); }
};

TEST_F(SongInfoOfPlayer, LocalSongWithItsFolderPositionAndSettings) {
    useLibrary({{media().mp3}});
    app->paths.tarrowmerePath = data.str();
    app->library.playlists[0].songs[0].favoriteCount = 6;
    app->settings.songsBeforeSoundfontChange = 17;
    app->settings.directoryPaths = {(media().folder / "Mixed").string()};
    startPlaying();
    pullMs(500);
    ASSERT_TRUE(eng().seek(playing(), 20.0));
    fillSongInfo(*app);
    ASSERT_TRUE(writeSongInfo(*app));
    const std::string bytes = written();
    const std::string title = app->audio.currentTitle;
    ASSERT_FALSE(title.empty());
    ASSERT_EQ(at<uint32_t>(bytes, 0), title.size());
    EXPECT_EQ(bytes.substr(4, title.size()), title);
    const size_t second = 4 + title.size();
    const uint32_t n2 = at<uint32_t>(bytes, second);
    EXPECT_EQ(bytes.substr(second + 4, n2), "Mixed"); // the song's folder in the library
    ASSERT_EQ(bytes.size(), 120 + title.size() + n2);

    const size_t f = second + 4 + n2; // the fixed fields
    const double position = at<double>(bytes, f);
    EXPECT_NEAR(position, 20.0, 0.05);
    EXPECT_EQ(at<uint64_t>(bytes, f + 24), uint64_t(position * 44100 * 8));
    EXPECT_NEAR(at<double>(bytes, f + 16), 40.0, 0.1); // the stream's length
    EXPECT_EQ(at<uint64_t>(bytes, f + 8), uint64_t(at<double>(bytes, f + 16) * 44100 * 8));
    EXPECT_FLOAT_EQ(at<float>(bytes, f + 32), app->audio.loudness.currentVolume);
    EXPECT_EQ(at<int32_t>(bytes, f + 36), 6);   // the song's favourite count
    EXPECT_EQ(at<int32_t>(bytes, f + 40), 300); // FADE_DURATION_MS
    EXPECT_EQ(at<int32_t>(bytes, f + 64), 17);  // songsBeforeSoundfontChange
    EXPECT_EQ(at<int32_t>(bytes, f + 72), 4);   // songPlayDurationMax
    EXPECT_EQ(at<int32_t>(bytes, f + 84), 0);   // the loaded song's index
    EXPECT_EQ(at<int32_t>(bytes, f + 88), 0);   // its playlist's
    EXPECT_DOUBLE_EQ(at<double>(bytes, f + 92), app->stations.player.sequencer.endTime);
    EXPECT_DOUBLE_EQ(at<double>(bytes, f + 100), app->stations.player.sequencer.startPosition);
    EXPECT_EQ(at<int32_t>(bytes, f + 108), app->stations.player.stationMode);
    EXPECT_FALSE(fs::exists(data.path() / "songInfo.txt.tmp"));
}

TEST_F(SongInfoOfPlayer, StationTextsAndTheFavouriteCountOfEachKindOfStation) {
    useLibrary({{media().mp3}});
    app->radio.internetStations.resize(2);
    app->radio.internetStations[1].favoriteCount = 9;
    PlayerState& p = app->stations.player;
    p.currentKind = ItemKind::InternetStation;
    p.internetStationIndex = 1;
    app->radio.stationName = "Radio One";
    app->radio.songTitle = "Artist - Song";
    fillSongInfo(*app);
    const SongInfoRecord& r = app->companion.songInfo;
    EXPECT_EQ(r.title, "Radio One");
    EXPECT_EQ(r.subtitle, "Artist - Song");
    EXPECT_EQ(r.favoriteCount, 9);
    p.searchResultsMode = true; // a directory result: the count stays as it was
    app->radio.internetStations[1].favoriteCount = 2;
    fillSongInfo(*app);
    EXPECT_EQ(r.favoriteCount, 9);
    p.searchResultsMode = false;
    p.customInternetPick = true; // a custom station's own station
    fillSongInfo(*app);
    EXPECT_EQ(r.favoriteCount, 0);
}

TEST(SongInfoFile, AFolderThatCannotBeWrittenIsReportedOnEveryWrite) {
    TempDir dir;
    RecordingUi ui;
    App app(ui, dir.str(), 1u);
    app.paths.tarrowmerePath = (dir.path() / "missing").string();
    CapturedLog log;
    EXPECT_FALSE(writeSongInfo(app));
    EXPECT_FALSE(writeSongInfo(app));
    EXPECT_EQ(
        log.count("Unable to open file for writing: " + app.paths.tarrowmerePath + "/songInfo.txt"),
        2);
}

} // namespace
} // namespace tr::test

// The real program with a stored "Bass Boost" music equaliser: what SDL's disk driver records
// has the low tone of a two-tone song raised against the middle one from the first song on.

#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"
#include "support/PlayerProcess.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

#ifdef TR_PLAYER_PATH
std::vector<float> readRecording(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

TEST(EqualiserProgram, StoredBassBoostIsHeardFromTheFirstSong) {
    if (!fs::exists(TR_PLAYER_PATH))
        GTEST_SKIP() << "the program is not built";
    TempDir home;
    const fs::path work = home.path() / "work";
    const fs::path dataFolder = home.path() / "Documents" / "Tarrowmere Radio v1.1";
    const fs::path music = home.path() / "music" / "Tones";
    fs::create_directories(work / "Music");
    fs::create_directories(work / "Soundfonts");
    fs::create_symlink(kTimSoundfont, work / "Soundfonts" / "TimGM6mb.sf2");
    fs::create_directories(dataFolder);
    fs::create_directories(music);
    fs::copy_file(fs::path(TR_DATA_DIR) / "hotkeyConfig.json", work / "hotkeyConfig.json");
    ASSERT_TRUE(saveJsonFile((dataFolder / "InternetStations.json").string(), nullptr));
    // 60 Hz and 1 kHz at the same level: flat, their ratio is 0 dB.
    ASSERT_TRUE(encodeSignal(music / "tones.mp3", "0.2*sin(2*PI*60*t)+0.2*sin(2*PI*1000*t)", 40,
                             "-c:a libmp3lame -b:a 192k"));

    Json settings = readJsonFile((fs::path(TR_DATA_DIR) / "MusicSettings.json").string()).value;
    settings["directoryPaths"] = Json::array({music.parent_path().string()});
    settings["FADE_DURATION_MS"] = 300;
    settings["songPlayDurationMin"] = 3;
    settings["songPlayDurationMax"] = 4;
    settings["rawRadio"] = 0;
    settings["versionCheck"] = false;
    ASSERT_TRUE(saveJsonFile((dataFolder / "MusicSettings.json").string(), settings));
    const Json bassBoost = {{"bassGain", 6.0},
                            {"trebleGain", 5.0},
                            {"eqBandGains", {{"0", 4.0}, {"1", 3.0}, {"2", 1.0}}},
                            {"currentPreset", 8}};
    ASSERT_TRUE(saveJsonFile((dataFolder / "MusicEQ.json").string(), bassBoost));

    const fs::path recording = home.path() / "output.raw";
    pid_t pid = startPlayer(TR_PLAYER_PATH, home.path(), work, recording);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(9));
    kill(pid, SIGTERM);
    ASSERT_EQ(waitForExit(pid, std::chrono::seconds(20)), 0);

    // One ratio per second of sound; song changes (every 3 to 4 s) may spoil a second or two.
    const std::vector<float> out = readRecording(recording);
    constexpr std::size_t kSecond = 44100 * 2;
    std::vector<double> ratios;
    for (std::size_t at = 0; at + kSecond <= out.size(); at += kSecond) {
        std::vector<float> second(out.begin() + long(at), out.begin() + long(at + kSecond));
        if (peak(second) > 0.01f)
            ratios.push_back(bandDb(second, 60) - bandDb(second, 1000));
    }
    ASSERT_GE(ratios.size(), 4u);
    // The first sounding second is the first song's.
    EXPECT_NEAR(ratios.front(), 9.0, 0.7);
    std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
    // The shelf, the 62.5 Hz band and the skirts of its neighbours: about 9 dB at 60 Hz.
    EXPECT_NEAR(ratios[ratios.size() / 2], 9.0, 0.5);
    // The gains are saved by the equaliser window only.
    EXPECT_EQ(readJsonFile((dataFolder / "MusicEQ.json").string()).value, bassBoost);
}
#endif

} // namespace
} // namespace tr::test

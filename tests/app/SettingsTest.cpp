#include "app/Settings.hpp"
#include "app/App.hpp"
#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tr {
namespace {

// Captures diagnostics for the length of a test.
struct CapturedLog {
    std::vector<std::string> out, err;
    CapturedLog() {
        setLogSink([this](bool isError, std::string_view line) {
            (isError ? err : out).emplace_back(line);
        });
    }
    ~CapturedLog() { setLogSink({}); }
};

// A settings file as an older version wrote it: every required key, none of the later ones.
Json olderSettingsFile() {
    Json j = Json::parse(formatMusicSettings(MusicSettings{}));
    for (const char* key : {"audioBookDirectoryPaths", "toggleLatchMode", "toggleLatchDurationMs",
                            "bookPlayDurationMin", "bookPlayDurationMax", "playbackSpeedPercent",
                            "toggleLatchActiveTimeMs"})
        j.erase(key);
    return j;
}

struct SettingsFixture : ::testing::Test {
    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 1u};
    std::string path = (dir.path() / "MusicSettings.json").string();
    void SetUp() override { app.paths.dataFolder = dir.str(); }
};

TEST_F(SettingsFixture, OlderFileTakesTheAbsenceValuesOfTheLaterKeys) {
    Json j = olderSettingsFile();
    j["audioBookDirectoryPaths"] = Json::array(); // one later key present, the rest absent
    dir.write("MusicSettings.json", j.dump());
    app.settings.audioBookDirectoryPaths = {"/books"};
    ASSERT_TRUE(loadMusicSettings(app, path));
    const MusicSettings& s = app.settings;
    EXPECT_TRUE(s.audioBookDirectoryPaths.empty());
    EXPECT_FALSE(s.toggleLatchMode);
    EXPECT_EQ(s.toggleLatchDurationMs, 2000);
    EXPECT_EQ(s.bookPlayDurationMin, 100);
    EXPECT_EQ(s.bookPlayDurationMax, 400);
    EXPECT_EQ(s.playbackSpeedPercent, 0.0f);
    EXPECT_EQ(s.toggleLatchActiveTimeMs, 2000);
}

TEST_F(SettingsFixture, InvalidFilesKeepTheDefaultsWithOneDiagnostic) {
    struct Case {
        const char* name;
        std::string text;
    };
    Json boolAsNumber = Json::parse(formatMusicSettings(MusicSettings{}));
    boolAsNumber["useRumble"] = 1;
    Json missingRequired = Json::parse(formatMusicSettings(MusicSettings{}));
    missingRequired.erase("rawRadio");
    Json textAsNumber = Json::parse(formatMusicSettings(MusicSettings{}));
    textAsNumber["currentBkTextureName"] = 3;
    Json listOfNumbers = Json::parse(formatMusicSettings(MusicSettings{}));
    listOfNumbers["directoryPaths"] = {1, 2};
    const Case cases[] = {
        {"not JSON", "{\"volumeLevel\": 0.5,"},
        {"empty", ""},
        {"array root", "[]"},
        {"bool held as a number", boolAsNumber.dump()},
        {"required key missing", missingRequired.dump()},
        {"text held as a number", textAsNumber.dump()},
        {"list of numbers", listOfNumbers.dump()},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        dir.write("MusicSettings.json", c.text);
        app.settings.volumeLevel = 0.25f;
        EXPECT_FALSE(loadMusicSettings(app, path)) << c.name;
        EXPECT_EQ(app.settings.volumeLevel, 0.25f) << c.name;
        EXPECT_EQ(log.err.size(), 1u) << c.name;
        EXPECT_TRUE(log.out.empty()) << c.name;
        // The unreadable file would be replaced at exit: a copy of it is kept.
        EXPECT_EQ(test::readFile(path + ".unreadable"), c.text) << c.name;
    }
}

TEST_F(SettingsFixture, MissingFileReportsThePath) {
    CapturedLog log;
    EXPECT_FALSE(loadMusicSettings(app, path));
    ASSERT_EQ(log.err.size(), 1u);
    EXPECT_EQ(log.err[0], "Failed to open file for reading: " + path);
}

TEST_F(SettingsFixture, NumbersConvertToTheFieldType) {
    Json j = Json::parse(formatMusicSettings(MusicSettings{}));
    j["FADE_DURATION_MS"] = 2500.9;
    j["songPlayDurationMin"] = -7.9;
    j["volumeLevel"] = 1;   // an integer in a float field
    j["windowAlpha"] = 999; // no range check on load
    dir.write("MusicSettings.json", j.dump());
    ASSERT_TRUE(loadMusicSettings(app, path));
    EXPECT_EQ(app.settings.FADE_DURATION_MS, 2500);
    EXPECT_EQ(app.settings.songPlayDurationMin, -7);
    EXPECT_EQ(app.settings.volumeLevel, 1.0f);
    EXPECT_EQ(app.settings.windowAlpha, 999);
}

TEST_F(SettingsFixture, SaveAfterLoadReproducesTheValues) {
    MusicSettings changed;
    changed.directoryPaths = {"/music/a", "/music/Bj\xF6rk"}; // not UTF-8: must still save
    changed.volumeLevel = 0.37f;
    changed.lowVolume = 0.1f;
    changed.playbackSpeedPercent = 12.5f;
    changed.currentLCDTextureName = "LCD";
    changed.useRumble = false;
    changed.FADE_DURATION_MS = 300;
    dir.write("MusicSettings.json", formatMusicSettings(changed));
    ASSERT_TRUE(loadMusicSettings(app, path));
    EXPECT_EQ(app.settings, changed);

    std::string first = test::readFile(path);
    saveMusicSettings(app, path);
    std::string second = test::readFile(path);
    EXPECT_EQ(first, second);
    EXPECT_NE(second.find("\"lowVolume\": 0.1,"), std::string::npos); // shortest float form
    EXPECT_NE(second.find("\"playbackSpeedPercent\": 12.5,"), std::string::npos);
    EXPECT_EQ(second.rfind("{\n    \"FADE_DURATION_MS\": 300,", 0), 0u); // byte order first
    EXPECT_NE(second.back(), '\n');
}

TEST_F(SettingsFixture, FloatsAreWrittenWithAFraction) {
    app.settings.playbackSpeedPercent = 10.0f;
    app.settings.volumeLevel = 1.0f;
    saveMusicSettings(app, path);
    std::string text = test::readFile(path);
    EXPECT_NE(text.find("\"playbackSpeedPercent\": 10.0,"), std::string::npos);
    EXPECT_NE(text.find("\"volumeLevel\": 1.0"), std::string::npos);
}

TEST_F(SettingsFixture, ConfigTakesOnlyTheKeysPresent) {
    struct Case {
        const char* text;
        const char* soundfonts;
        const char* game;
    };
    const Case cases[] = {
        {R"({"soundFontDirectoryPath": "/sf"})", "/sf", ""},
        {R"({"soundFontDirectoryPath": "/sf", "tarrowmerePath": "/game"})", "/sf", "/game"},
        {R"({"soundFontDirectoryPath": 5, "tarrowmerePath": "/game"})", "", "/game"},
        {R"(["/sf"])", "", ""},
        {"not json", "", ""},
    };
    for (const auto& c : cases) {
        dir.write("config.json", c.text);
        ConfigRecord r = loadConfig(app);
        EXPECT_EQ(r.soundFontDirectoryPath, c.soundfonts) << c.text;
        EXPECT_EQ(r.tarrowmerePath, c.game) << c.text;
    }
    app.paths.soundFontDirectoryPath = "/usr/share/sounds/sf2";
    saveConfig(app);
    EXPECT_EQ(loadConfig(app).soundFontDirectoryPath, "/usr/share/sounds/sf2");
}

TEST(ShippedSettings, TheDefaultFileLoadsAsTheBuiltInDefaults) {
    MusicSettings loaded;
    loaded.volumeLevel = 0.9f;
    std::string error;
    ASSERT_TRUE(
        parseMusicSettings(test::readFile(TR_DATA_DIR "/MusicSettings.json"), loaded, error))
        << error;
    EXPECT_EQ(loaded, MusicSettings{});
}

} // namespace
} // namespace tr

#include "app/Settings.hpp"
#include "audio/Lifecycle.hpp"
#include "audio/PlayerFixture.hpp"
#include "audio/Sequencer.hpp"
#include "audio/Slots.hpp"
#include "audio/Soundfonts.hpp"
#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths)
        out.push_back(fs::path(p).filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SoundfontDiscovery, OnlyExactLowerCaseExtensionsDirectlyInTheFolder) {
    TempDir dir;
    dir.write("a.sf2", "x");
    dir.write("B.SF2", "x");
    dir.write("c.sf2.txt", "x");
    dir.write("sub/d.sf2", "x");
    fs::create_directories(dir.path() / "folder.sf2");
    EXPECT_EQ(names(listSoundfonts(dir.str())), std::vector<std::string>{"a.sf2"});
}

TEST(SoundfontDiscovery, MissingFolderReportsAFilesystemErrorAndNoFolderNothing) {
    CapturedLog log;
    EXPECT_TRUE(listSoundfonts("/nonexistent/soundfonts").empty());
    EXPECT_EQ(log.count("Filesystem error: "), 1);
    // A first start has no folder configured yet: the fallbacks follow, without a false error.
    EXPECT_TRUE(listSoundfonts("").empty());
    EXPECT_EQ(log.count("Filesystem error: "), 1);
}

class Soundfonts : public PlayerFixture {};

TEST_F(Soundfonts, NextAndPreviousWrapFromTheFirstIndex) {
    useLibrary({{media().midi}});
    startAudioOnly();
    AudioSoundfonts& f = app->audio.soundfonts;
    ASSERT_EQ(f.list.size(), 2u);
    EXPECT_EQ(f.soundfontCount, 2);
    EXPECT_EQ(f.currentSoundfontIndex, 0); // whichever soundfont was drawn
    nextSoundfont(*app);
    EXPECT_EQ(f.currentSoundfontIndex, 1);
    ASSERT_TRUE(waitForSoundfonts());
    nextSoundfont(*app);
    EXPECT_EQ(f.currentSoundfontIndex, 0);
    previousSoundfont(*app);
    EXPECT_EQ(f.currentSoundfontIndex, 1);
    ASSERT_TRUE(waitForSoundfonts());
    EXPECT_TRUE(app->display.displayRefreshRequested);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_NE(f.fontMain, 0u);
    EXPECT_NE(f.fontNext, 0u);
}

TEST_F(Soundfonts, SelectionAppliesToBothMusicSlots) {
    useLibrary({{media().midi}});
    startPlaying();
    change();
    AudioState& a = app->audio;
    ASSERT_TRUE(selectSoundfont(*app, 1));
    ASSERT_TRUE(waitForSoundfonts());
    EXPECT_EQ(a.soundfonts.currentSoundfontIndex, 1);
    EXPECT_EQ(eng().streamSoundfont(a.musicStream), a.soundfonts.fontMain);
    EXPECT_EQ(eng().streamSoundfont(a.musicStreamNext), a.soundfonts.fontNext);
    EXPECT_TRUE(streamHasSoundfont(*app, a.musicStream));
}

TEST(SystemSoundfonts, FoldersInOrderFromTheEnvironment) {
    const char* keep[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : keep)
        saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                          : std::nullopt);
    setenv("XDG_DATA_HOME", "/data/home", 1);
    setenv("XDG_DATA_DIRS", "/opt/share:relative:/usr/share:", 1);
    EXPECT_EQ(systemSoundfontFolders(),
              (std::vector<std::string>{"/usr/share/sounds/sf2", "/usr/share/soundfonts",
                                        "/data/home/soundfonts", "/opt/share/soundfonts"}));
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(systemSoundfontFolders(),
              (std::vector<std::string>{"/usr/share/sounds/sf2", "/usr/share/soundfonts",
                                        "/home/u/.local/share/soundfonts",
                                        "/usr/local/share/soundfonts"}));
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i])
            setenv(keep[i], saved[i]->c_str(), 1);
        else
            unsetenv(keep[i]);
    }
}

TEST_F(Soundfonts, AnEmptyFolderFallsBackToTheSystemSoundfonts) {
    app->paths.soundFontDirectoryPath = data.str(); // holds no soundfont
    ASSERT_TRUE(useSystemSoundfontFolder(*app));    // TimGM6mb is installed for the tests
    EXPECT_EQ(app->paths.soundFontDirectoryPath, "/usr/share/sounds/sf2");
    EXPECT_FALSE(app->audio.soundfonts.list.empty());
}

TEST_F(Soundfonts, MessageBoxes) {
    startAudioOnly();
    EXPECT_FALSE(selectSoundfont(*app, -1));
    EXPECT_FALSE(selectSoundfont(*app, 2));
    app->audio.soundfonts.list.clear();
    nextSoundfont(*app);
    previousSoundfont(*app);
    auto m = ui.messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].text, "Invalid sound font index.");
    EXPECT_EQ(m[1].text, "Invalid sound font index.");
    EXPECT_EQ(m[2].text, "No soundfont files found.");
    EXPECT_EQ(m[3].title, "Error");
    EXPECT_EQ(m[3].icon, MessageIcon::Error);
}

TEST_F(Soundfonts, UnusableSoundfontIsReported) {
    TempDir fonts;
    fonts.write("bad.sf2", "not a soundfont");
    app->paths.soundFontDirectoryPath = fonts.str();
    ASSERT_TRUE(startAudio(*app));
    setUpSoundfonts(*app); // draws it; nothing is loaded until MIDI asks
    ui.runPosted();
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(selectSoundfont(*app, 0)); // the load runs on a worker
    ASSERT_TRUE(waitForSoundfonts());
    auto m = ui.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, "Failed to load the selected soundfont.");
}

// A broken soundfont beside a good one: a MIDI song that finds it drawn as the default leaves it
// out and plays with the good one; its box is shown once a run, by the event loop (never from
// inside the audio start), and what is in use is the good soundfont.
TEST_F(Soundfonts, BrokenSoundfontIsLeftOutAndReportedOnce) {
    TempDir fonts;
    fonts.write("broken.sf2", "not a soundfont");
    writeBytes(fonts.path() / "good.sf2", makeSquareSoundfont());
    app->paths.soundFontDirectoryPath = fonts.str();
    app->settings.songsBeforeSoundfontChange = 0; // every song on the default
    useLibrary({{media().midi}});
    const std::string good = (fonts.path() / "good.sf2").string();
    for (int start = 0; start < 16; ++start) {
        releaseAudio(*app);
        ASSERT_TRUE(startAudio(*app));
        setUpSoundfonts(*app);
        startPlayback(*app);
        EXPECT_TRUE(ui.messages().empty()); // nothing shown from inside the start
        ASSERT_TRUE(settleLoad());
        EXPECT_EQ(app->audio.soundfonts.inUse, good);
        EXPECT_NE(app->audio.soundfonts.defaultFont, 0u);
        EXPECT_NE(eng().streamSoundfont(app->audio.musicStream), 0u);
        if (!ui.messages().empty())
            break;
    }
    ASSERT_EQ(app->audio.soundfonts.broken.size(), 1u); // drawn at least once in sixteen
    releaseAudio(*app);
    ASSERT_TRUE(startAudio(*app));
    setUpSoundfonts(*app);
    startPlayback(*app);
    ASSERT_TRUE(settleLoad());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Failed to load the selected soundfont.");
}

TEST_F(Soundfonts, ReloadReadsTheFolderFromConfigAgain) {
    TempDir fonts;
    writeBytes(fonts.path() / "only.sf2", makeSquareSoundfont());
    ASSERT_TRUE(
        saveJsonFile(data.str() + "/config.json",
                     Json{{"soundFontDirectoryPath", fonts.str()}, {"tarrowmerePath", ""}}));
    useLibrary({{media().midi}});
    startPlaying();
    reloadSoundfonts(*app);
    ASSERT_TRUE(waitForSoundfonts());
    EXPECT_EQ(app->paths.soundFontDirectoryPath, fonts.str());
    ASSERT_EQ(app->audio.soundfonts.list.size(), 1u);
    EXPECT_NE(app->audio.soundfonts.fontMain, 0u);
    EXPECT_EQ(eng().streamSoundfont(app->audio.musicStream), app->audio.soundfonts.fontMain);
}

// Every MIDI song after a MIDI song draws a soundfont of its own with a period of 1; with 0
// the soundfonts never change.
TEST_F(Soundfonts, RotationPeriod) {
    useLibrary({{media().midi}});
    startPlaying();
    AudioState& a = app->audio;
    std::set<Handle> fonts;
    std::set<int> indices;
    for (int i = 0; i < 8; ++i) {
        change();
        ASSERT_TRUE(waitForSoundfonts());
        Handle h = playing();
        ASSERT_NE(h, 0u);
        Handle font = a.loadIntoMain ? a.soundfonts.fontNext : a.soundfonts.fontMain;
        EXPECT_EQ(eng().streamSoundfont(h), font) << i;
        fonts.insert(font);
        indices.insert(a.soundfonts.currentSoundfontIndex);
        EXPECT_EQ(a.soundfonts.songsSinceSoundfontChange, 0);
        ASSERT_TRUE(waitForRelease());
    }
    // Each soundfont file is loaded once and then shared by the songs that draw it.
    EXPECT_EQ(fonts.size(), 2u);
    EXPECT_EQ(indices, (std::set<int>{0, 1}));

    app->settings.songsBeforeSoundfontChange = 0;
    const Handle main = a.soundfonts.fontMain, next = a.soundfonts.fontNext;
    for (int i = 0; i < 3; ++i) {
        change();
        ASSERT_TRUE(waitForRelease());
    }
    EXPECT_EQ(a.soundfonts.songsSinceSoundfontChange, 3);
    EXPECT_EQ(a.soundfonts.fontMain, main);
    EXPECT_EQ(a.soundfonts.fontNext, next);
    EXPECT_TRUE(streamHasSoundfont(*app, playing()));
    EXPECT_LE(eng().openStreamCount(), 2);
}

bool synthLibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libfluidsynth") != std::string::npos)
            return true;
    return false;
}

// Nothing MIDI is in memory until a MIDI song asks for it: an audio start draws the default
// soundfont without loading it, songs of other kinds load none (nor the synth library), and the
// first MIDI song has the loader worker load it. A folder where one file is a link to another (the
// system folder's default-GM.sf2) holds one bank, whichever of its names the rotation draws.
TEST_F(Soundfonts, NothingMidiUntilAMidiSongAndOneBankPerFile) {
    TempDir fonts;
    writeBytes(fonts.path() / "real.sf2", makeSquareSoundfont());
    fs::create_symlink(fonts.path() / "real.sf2", fonts.path() / "default-GM.sf2");
    app->paths.soundFontDirectoryPath = fonts.str();
    useLibrary({{media().mp3, media().module}});
    app->settings.rawMIDI = 0;
    // Run alone (as the suite runs it), this process has not mapped it yet.
    const bool mappedBefore = synthLibraryMapped();
    startPlaying();
    for (int i = 0; i < 3; ++i) {
        change();
        ASSERT_TRUE(waitForRelease());
    }
    if (!mappedBefore) {
        EXPECT_FALSE(synthLibraryMapped());
    }
    EXPECT_EQ(eng().loadedSoundfontCount(), 0);
    EXPECT_EQ(app->audio.soundfonts.defaultFont, 0u);
    EXPECT_TRUE(app->audio.soundfonts.opened.empty());

    useLibrary({{media().midi}});
    app->settings.rawMP3 = app->settings.rawTracker = 0;
    std::set<int> indices;
    for (int i = 0; i < 8; ++i) {
        change();
        ASSERT_TRUE(waitForSoundfonts());
        EXPECT_NE(eng().streamSoundfont(playing()), 0u) << i;
        EXPECT_EQ(eng().loadedSoundfontCount(), 1) << i;
        indices.insert(app->audio.soundfonts.currentSoundfontIndex);
        ASSERT_TRUE(waitForRelease());
    }
    EXPECT_EQ(indices, (std::set<int>{0, 1})); // both names drawn, one bank
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(synthLibraryMapped());
}

// A MIDI song that the rotation gives another soundfont starts with that soundfont: the loader
// opens it before the song is swapped in, so no note is heard with the one before.
TEST_F(Soundfonts, RotatedSoundfontIsInPlaceWhenTheSongStarts) {
    useLibrary({{media().midi}});
    startPlaying();
    AudioSoundfonts& f = app->audio.soundfonts;
    for (int i = 0; i < 8; ++i) {
        change(); // no wait for soundfonts: what the swap leaves must already be right
        const std::string& drawn = f.list.at(size_t(f.currentSoundfontIndex));
        Handle expected = 0;
        for (const auto& [path, handle] : f.opened)
            if (path == drawn)
                expected = handle;
        ASSERT_NE(expected, 0u) << i;
        EXPECT_EQ(eng().streamSoundfont(playing()), expected) << i;
        EXPECT_EQ(app->audio.loadIntoMain ? f.fontNext : f.fontMain, expected) << i;
        ASSERT_TRUE(waitForRelease());
    }
}

} // namespace
} // namespace tr::test

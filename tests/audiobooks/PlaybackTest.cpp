// The book player on the engine's manual output: where a file starts, what a record stores,
// skips, the walk through files, books and series, speed, volume, pause, the end notification,
// chapter marks and the sleep timer.

#include "audiobooks/Playback.hpp"
#include "audio/Lifecycle.hpp"
#include "audiobooks/BookFixture.hpp"
#include "audiobooks/Browser.hpp"
#include "audiobooks/Lifecycle.hpp"
#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class BookPlayback : public BookFixture {
protected:
    void SetUp() override {
        // A long book besides the tree: Long/Tome with a 40 s and a 3 s chapter.
        buildTree(books.path());
        const fs::path tome = books.path() / "Long" / "Tome";
        fs::create_directories(tome);
        fs::copy_file(bookMedia().sine40Mp3, tome / "Chapter 1.mp3");
        fs::copy_file(bookMedia().sine3Mp3, tome / "Chapter 2.mp3");
        startEngine();
        scanTree();
        ASSERT_EQ(library().audioBookSeries.size(), 5u);
        longSeries = seriesIndex("Long");
    }

    AudioBookSeries& S(int s) { return library().audioBookSeries[size_t(s)]; }
    AudioBook& B(int s, int b) { return S(s).books[size_t(b)]; }
    AudioBookFile& F(int s, int b, int f) { return B(s, b).files[size_t(f)]; }
    double position() { return bookPosition(*app); }

    int longSeries = -1;
};

TEST_F(BookPlayback, AFileStartsWhereItWasLeftAndLogsEachStep) {
    F(longSeries, 0, 0).lastPosition = 25.4;
    B(longSeries, 0).lastFileIndex = 0;
    S(longSeries).lastPlayedTime = 0; // never heard: no rewind
    resumeLastPlayedBook(*app);       // last-played indexes are 0 0 0: "Broken"
    log.clear();
    playAudioBookFile(*app, longSeries, 0, 0);
    ASSERT_TRUE(library().audioBookPlaying);
    for (const char* line :
         {"Creating new decoding stream", "Creating tempo stream",
          "Tempo stream created successfully", "Setting volume to: 1",
          "Setting playback speed to: 0%", "Setting playback position to: 25.4 seconds",
          "Attempting to play the stream", "Stream playing successfully",
          "Updated last played time"})
        EXPECT_TRUE(log.hasLine(line)) << line;
    EXPECT_NEAR(position(), 25.4, 0.05);
    EXPECT_EQ(library().lastPlayedSeriesIndex, longSeries);
    EXPECT_GE(S(longSeries).lastPlayedTime, now() - 5);

    // Heard again after two hours: ten seconds earlier.
    S(longSeries).lastPlayedTime = now() - 7200;
    F(longSeries, 0, 0).lastPosition = 25.0;
    log.clear();
    playAudioBookFile(*app, longSeries, 0, 0);
    EXPECT_EQ(log.count("Rewinding 10 seconds after a pause of 720"), 1);
    EXPECT_NEAR(position(), 15.0, 0.05);
}

TEST(ResumeRewind, GrowsWithThePause) {
    const std::pair<int64_t, double> cases[] = {
        {0, 2}, {59, 2}, {60, 5}, {3599, 5}, {3600, 10}, {86399, 10}, {86400, 30}, {INT64_MAX, 30}};
    for (const auto& [paused, back] : cases)
        EXPECT_EQ(resumeRewindSeconds(paused), back) << paused;
}

TEST_F(BookPlayback, AFileIndexPastTheBookStartsItsFirstFile) {
    playAudioBookFile(*app, longSeries, 0, 7);
    EXPECT_EQ(library().currentFileIndex, 0);
    EXPECT_EQ(B(longSeries, 0).lastFileIndex, 0);
    EXPECT_EQ(S(longSeries).currentFileIndex, 0);
    playAudioBookFile(*app, longSeries, 3, 0); // no such book
    EXPECT_FALSE(library().audioBookPlaying);
    playAudioBookFile(*app, -1, 0, 0);
    EXPECT_FALSE(library().audioBookPlaying);
}

TEST_F(BookPlayback, SkipsStopAtTheStartAndTheEndMovesOn) {
    F(longSeries, 0, 0).lastPosition = 10.0;
    playAudioBookFile(*app, longSeries, 0, 0);
    skipBookBack(*app);
    EXPECT_TRUE(log.hasLine("Rewound to 0 seconds"));
    EXPECT_NEAR(position(), 0.0, 0.05);
    skipBookForward(*app);
    EXPECT_NEAR(position(), 30.0, 0.05);
    EXPECT_NEAR(F(longSeries, 0, 0).lastPosition, 30.0, 0.05); // recorded after each skip
    skipBookForward(*app);                                     // within 30 s of the end: to the end
    EXPECT_EQ(log.count("Skipped forward to 4"), 1);
    pullSeconds(0.3);
    EXPECT_EQ(library().currentFileIndex, 1); // the end started the next chapter
    EXPECT_TRUE(F(longSeries, 0, 0).isFinished);
}

TEST_F(BookPlayback, ARecordStoresProgressOfFileBookAndSeries) {
    // Two chapters of 40 s: the first heard to its end, 20 s into the second.
    F(longSeries, 0, 0).duration = 40.0;
    F(longSeries, 0, 0).lastPosition = 40.0;
    F(longSeries, 0, 1).duration = 40.0;
    const std::string second = F(longSeries, 0, 1).filePath;
    fs::copy_file(bookMedia().sine40Mp3, second, fs::copy_options::overwrite_existing);
    F(longSeries, 0, 1).lastPosition = 20.0;
    playAudioBookFile(*app, longSeries, 0, 1);
    EXPECT_NEAR(B(longSeries, 0).progress, 0.75, 0.01);
    EXPECT_TRUE(F(longSeries, 0, 0).isFinished);
    EXPECT_FALSE(F(longSeries, 0, 1).isFinished);
    EXPECT_FALSE(B(longSeries, 0).isFinished);
    EXPECT_NEAR(S(longSeries).progress, 0.75, 0.01);

    // A file of unknown length is finished at once and adds nothing.
    F(longSeries, 0, 0).duration = 0.0;
    recordBookPosition(*app);
    EXPECT_TRUE(F(longSeries, 0, 0).isFinished);
    EXPECT_NEAR(B(longSeries, 0).progress, 0.5, 0.01);

    // At exit the position is recorded right before the save.
    pullSeconds(1.0);
    const std::string path = data.str() + "/Audio_Book_Library.json";
    saveAudioBookLibrary(*app, path);
    JsonRead file = readJsonFile(path);
    ASSERT_TRUE(file.ok());
    const double saved =
        file.value["audioBookSeries"][size_t(longSeries)]["books"][0]["files"][1]["lastPosition"]
            .get<double>();
    EXPECT_NEAR(saved, 21.0, 0.1);
}

TEST_F(BookPlayback, EndsWalkThroughFilesBooksAndSeriesToTheEnd) {
    const int solo = seriesIndex("Solo");
    const int last = int(library().audioBookSeries.size()) - 1; // "Séries Ünö"
    ASSERT_EQ(S(last).seriesName, "Séries Ünö");
    ASSERT_EQ(solo + 1, last);
    F(solo, 0, 1).lastPosition = 2.5;
    F(last, 0, 0).lastPosition = 1.0; // the next book starts at its own stored place
    S(last).lastPlayedTime = 0;
    playAudioBookFile(*app, solo, 0, 1);
    pullSeconds(0.8);
    EXPECT_EQ(library().currentSeriesIndex, last);
    EXPECT_EQ(library().currentBookIndex, 0);
    EXPECT_NEAR(position(), 1.3, 0.2);
    EXPECT_TRUE(B(solo, 0).isFinished);
    EXPECT_EQ(B(solo, 0).progress, 1.0);
    EXPECT_EQ(S(solo).progress, 1.0);

    // The last file of the last book of the last series ends the library.
    const int b = int(S(last).books.size()) - 1;
    const int f = int(B(last, b).files.size()) - 1;
    F(last, b, f).lastPosition = F(last, b, f).duration - 0.3;
    S(last).lastPlayedTime = 0;
    playAudioBookFile(*app, last, b, f);
    pullSeconds(0.8);
    EXPECT_FALSE(library().audioBookPlaying);
    EXPECT_EQ(library().currentSeriesIndex, int(library().audioBookSeries.size()));
    // Next from past the end starts over at the first series.
    nextBookFile(*app);
    EXPECT_TRUE(library().audioBookPlaying);
    EXPECT_EQ(library().currentSeriesIndex, 0);
}

TEST_F(BookPlayback, NextAndPreviousWrapAroundTheLibrary) {
    const int last = int(library().audioBookSeries.size()) - 1;
    const int b = int(S(last).books.size()) - 1;
    const int f = int(B(last, b).files.size()) - 1;
    playAudioBookFile(*app, last, b, f);
    nextBookFile(*app);
    EXPECT_EQ(library().currentSeriesIndex, 0);
    EXPECT_EQ(library().currentBookIndex, 0);
    EXPECT_EQ(library().currentFileIndex, 0);
    previousBookFile(*app);
    EXPECT_EQ(library().currentSeriesIndex, last);
    EXPECT_EQ(library().currentBookIndex, b);
    EXPECT_EQ(library().currentFileIndex, f);
    previousBookFile(*app); // the first file of a book: the last file of the previous book
    previousBookFile(*app);
    previousBookFile(*app);
    EXPECT_EQ(library().currentBookIndex, 0);
    EXPECT_EQ(library().currentFileIndex, int(B(last, 0).files.size()) - 1);
}

TEST_F(BookPlayback, AnUnreachableFileShowsThePlaybackError) {
    const std::string path = F(longSeries, 0, 0).filePath;
    fs::remove(path);
    playAudioBookFile(*app, longSeries, 0, 0);
    EXPECT_FALSE(library().audioBookPlaying);
    EXPECT_EQ(log.count("Error accessing file. Error code: 2"), 1);
    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Playback Error");
    EXPECT_EQ(messages[0].text,
              "Failed to play audio file: " + path +
                  "\n\nIf this file is on a network drive and the application is running in "
                  "administrative mode, try running the application without administrative "
                  "privileges.");
}

TEST_F(BookPlayback, DoubleSpeedHalvesTheTimePerBookSecondAtTheSamePitch) {
    app->settings.playbackSpeedPercent = 100;
    playAudioBookFile(*app, longSeries, 0, 0);
    pullSeconds(0.5); // the stretcher's latency
    const double from = position();
    const std::vector<float> heard = pullSeconds(4.0);
    EXPECT_NEAR(position() - from, 8.0, 0.2);
    EXPECT_NEAR(toneFrequency(heard), 440.0, 4.0);

    app->settings.playbackSpeedPercent = -200;
    applyBookPlaybackSpeed(*app);
    EXPECT_EQ(app->settings.playbackSpeedPercent, -95.0f);
    EXPECT_EQ(app->audio.engine->tempo(app->audio.bookStream), -95.0f);
}

TEST_F(BookPlayback, EachFileGetsTheAudiobookEqualiser) {
    app->audio.eq.audiobook.bassGain = 6.0f;
    playAudioBookFile(*app, longSeries, 0, 0);
    EXPECT_EQ(app->audio.eq.audiobook.channel, app->audio.bookStream);
    EXPECT_NE(app->audio.eq.audiobook.effects[0], 0u);
    EXPECT_EQ(app->audio.eq.audiobook.effects[1], 0u); // a flat gain gets no filter
    nextBookFile(*app);
    EXPECT_EQ(app->audio.eq.audiobook.channel, app->audio.bookStream);
    EXPECT_NE(app->audio.eq.audiobook.effects[0], 0u);
}

TEST_F(BookPlayback, TheBookVolumeIsKeptPerSeries) {
    playAudioBookFile(*app, longSeries, 0, 0);
    setBookVolume(*app, 1.7f);
    EXPECT_EQ(app->audiobooks.player.bookVolume, 1.0f);
    setBookVolume(*app, 0.4f);
    EXPECT_FLOAT_EQ(app->audio.engine->volume(app->audio.bookStream), 0.4f);
    EXPECT_FLOAT_EQ(S(longSeries).volume, 0.4f);
    log.clear();
    nextBookFile(*app);
    EXPECT_TRUE(log.hasLine("Setting volume to: 0.4"));
    EXPECT_FLOAT_EQ(app->audio.engine->volume(app->audio.bookStream), 0.4f);
}

TEST_F(BookPlayback, PauseTogglesOnlyWhileABookPlaysAndResumesALittleEarlier) {
    toggleBookPause(*app);
    EXPECT_FALSE(app->audiobooks.player.bookPaused);
    F(longSeries, 0, 0).lastPosition = 10.0;
    S(longSeries).lastPlayedTime = 0;
    playAudioBookFile(*app, longSeries, 0, 0);
    toggleBookPause(*app);
    EXPECT_TRUE(app->audiobooks.player.bookPaused);
    pullSeconds(0.5);
    EXPECT_NEAR(position(), 10.0, 0.05);
    toggleBookPause(*app);
    EXPECT_FALSE(app->audiobooks.player.bookPaused);
    EXPECT_NEAR(position(), 8.0, 0.05);
    EXPECT_EQ(log.count("Rewinding 2 seconds after a pause of 0 seconds"), 1);
}

TEST_F(BookPlayback, AnEndOfAnEarlierStreamIsIgnored) {
    playAudioBookFile(*app, longSeries, 0, 0);
    const uint32_t old = app->audio.bookStream;
    const unsigned generation = app->audiobooks.player.streamGeneration.load();
    playAudioBookFile(*app, longSeries, 0, 0); // a new stream for the same file
    onBookFileEnded(*app, old, generation);
    EXPECT_EQ(library().currentFileIndex, 0);
    EXPECT_FALSE(F(longSeries, 0, 0).isFinished);
}

TEST_F(BookPlayback, ReleasingTheAudioFreesTheBookStream) {
    playAudioBookFile(*app, longSeries, 0, 0);
    ASSERT_NE(app->audio.bookStream, 0u);
    std::weak_ptr<engine::AudioEngine> engine = app->audio.engine;
    pullSeconds(1.0);
    releaseAudio(*app);
    EXPECT_NEAR(F(longSeries, 0, 0).lastPosition, 1.0, 0.05); // the place heard is kept
    EXPECT_EQ(app->audio.bookStream, 0u);
    EXPECT_FALSE(library().audioBookPlaying);
    EXPECT_TRUE(engine.expired());
    startEngine();
    resumeLastPlayedBook(*app); // the new engine gets a new stream
    EXPECT_TRUE(library().audioBookPlaying);
}

TEST_F(BookPlayback, ChapterMarksAreStepsAndShowOnThePanel) {
    const int marked = seriesIndex("Marked");
    playAudioBookFile(*app, marked, 0, 0);
    ASSERT_EQ(app->audiobooks.player.chapters.size(), 3u);
    EXPECT_EQ(audioBookPathLine(*app), "Marked > Boxed > boxed.m4b > Opening");
    nextBookFile(*app);
    EXPECT_NEAR(position(), 2.0, 0.05);
    EXPECT_EQ(audioBookPathLine(*app), "Marked > Boxed > boxed.m4b > Middle");
    nextBookFile(*app);
    EXPECT_NEAR(position(), 4.0, 0.05);
    pullSeconds(1.0);
    previousBookFile(*app); // within 3 s of the mark: the previous mark
    EXPECT_NEAR(position(), 2.0, 0.05);
    EXPECT_EQ(library().currentSeriesIndex, marked);
    previousBookFile(*app);
    previousBookFile(*app); // before the first mark: the previous file
    EXPECT_EQ(library().currentSeriesIndex, marked - 1);
}

TEST_F(BookPlayback, TheSleepTimerFadesOutAndPauses) {
    int64_t clock = 0;
    app->audiobooks.player.clockMs = [&clock] { return clock; };
    playAudioBookFile(*app, longSeries, 0, 0);
    setSleepTimer(*app, 15);
    clock = 15 * 60000 - 10001;
    sleepTimerTick(*app);
    EXPECT_FALSE(app->audiobooks.player.sleep.fading);
    clock += 2;
    sleepTimerTick(*app);
    EXPECT_TRUE(app->audiobooks.player.sleep.fading);
    EXPECT_TRUE(app->audio.engine->isGliding(app->audio.bookStream));
    // Paused and resumed by hand during the fade: the timer is off and the volume back.
    toggleBookPause(*app);
    toggleBookPause(*app);
    EXPECT_EQ(app->audiobooks.player.sleep.mode, SleepTimer::Mode::Off);
    EXPECT_FLOAT_EQ(app->audio.engine->volume(app->audio.bookStream), 1.0f);
    clock += 20000;
    sleepTimerTick(*app);
    EXPECT_FALSE(app->audiobooks.player.bookPaused);
    setSleepTimer(*app, 15);
    clock += 15 * 60000;
    sleepTimerTick(*app);
    EXPECT_TRUE(app->audiobooks.player.sleep.fading);
    clock += 10000;
    sleepTimerTick(*app);
    EXPECT_TRUE(app->audiobooks.player.bookPaused);
    EXPECT_FLOAT_EQ(app->audio.engine->volume(app->audio.bookStream), 1.0f);
    EXPECT_EQ(app->audiobooks.player.sleep.mode, SleepTimer::Mode::Off);

    // At the end of the chapter: the fade ends just before the file's end.
    toggleBookPause(*app);
    F(longSeries, 0, 1).lastPosition = 0;
    playAudioBookFile(*app, longSeries, 0, 1);
    setSleepAtChapterEnd(*app);
    sleepTimerTick(*app); // 3 s left: the fade starts at once
    EXPECT_TRUE(app->audiobooks.player.sleep.fading);
    clock += 10000;
    sleepTimerTick(*app);
    EXPECT_TRUE(app->audiobooks.player.bookPaused);
}

} // namespace
} // namespace tr::test

// While a book plays, local songs take the audiobook play times.

#include "audio/PlayerFixture.hpp"
#include "audio/Sequencer.hpp"

#include <gtest/gtest.h>

namespace tr::test {
namespace {

class BookTimes : public PlayerFixture {};

TEST_F(BookTimes, LocalSongsTakeTheBookPlayTimesWhileABookPlays) {
    useLibrary({{media().mp3}}); // 40 s
    app->settings.bookPlayDurationMin = 20;
    app->settings.bookPlayDurationMax = 25;
    const SequencerState& s = app->stations.player.sequencer;
    startPlaying();
    EXPECT_LE(s.endTime - s.startPosition, 4.0); // the song times, 3 to 4 s
    app->audiobooks.library.audioBookPlaying = true;
    for (int i = 0; i < 5; ++i) {
        change();
        // A random start leaves at least the book minimum, less the fade at the song's end.
        EXPECT_GE(s.endTime - s.startPosition, 20.0 - 0.3 - 1e-6);
        EXPECT_LE(s.endTime - s.startPosition, 25.0 + 1e-6);
        waitForRelease();
    }
}

} // namespace
} // namespace tr::test

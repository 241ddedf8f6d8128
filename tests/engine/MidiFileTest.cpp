// Reading MIDI files: the tempo map, running status, RIFF wrappers and damaged files.

#include "engine/MidiFile.hpp"
#include "engine/Fixtures.hpp"

#include <gtest/gtest.h>

using namespace tr::engine;
using namespace tr::test;

namespace {

TEST(MidiFile, TimesFollowTheTempoMap) {
    // 120 BPM for one beat, then 60 BPM: the note at tick 960 sits at 0.5 + 1.0 s.
    auto bytes = makeMidiFile({{0, 480, 60}, {960, 480, 62}}, {{0, 500000}, {480, 1000000}});
    auto song = parseMidiFile(bytes);
    ASSERT_TRUE(song);
    std::vector<std::int64_t> noteOns;
    for (const auto& e : song->events)
        if ((e.status & 0xF0) == 0x90)
            noteOns.push_back(e.frame);
    ASSERT_EQ(noteOns.size(), 2u);
    EXPECT_EQ(noteOns[0], 0);
    EXPECT_EQ(noteOns[1], 44100 * 3 / 2);
    EXPECT_DOUBLE_EQ(song->lengthSeconds(), 2.5);
}

TEST(MidiFile, RunningStatusAndRiffWrapper) {
    // One track, running status for the second note-on and the note-offs as velocity 0.
    std::vector<std::uint8_t> track = {0x00, 0x90, 60,   100, 0x00, 64,   100,  0x83, 0x60,
                                       60,   0,    0x00, 64,  0,    0x00, 0xFF, 0x2F, 0x00};
    std::vector<std::uint8_t> smf = {
        'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
        1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())};
    smf.insert(smf.end(), track.begin(), track.end());
    auto song = parseMidiFile(smf);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->events.size(), 4u);
    EXPECT_DOUBLE_EQ(song->lengthSeconds(), 0.5);

    std::vector<std::uint8_t> rmid = {'R',
                                      'I',
                                      'F',
                                      'F',
                                      0,
                                      0,
                                      0,
                                      0,
                                      'R',
                                      'M',
                                      'I',
                                      'D',
                                      'd',
                                      'a',
                                      't',
                                      'a',
                                      static_cast<std::uint8_t>(smf.size()),
                                      0,
                                      0,
                                      0};
    rmid.insert(rmid.end(), smf.begin(), smf.end());
    EXPECT_TRUE(looksLikeMidi(rmid));
    auto wrapped = parseMidiFile(rmid);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->events.size(), 4u);
}

TEST(MidiFile, DamagedFilesAreRejectedOrReadUpToTheDamage) {
    auto good = makeMidiFile({{0, 480, 60}, {480, 480, 62}});
    std::vector<std::uint8_t> noHeader(good.begin() + 4, good.end());
    EXPECT_FALSE(parseMidiFile(noHeader));
    EXPECT_FALSE(parseMidiFile({}));
    EXPECT_FALSE(parseMidiFile(makeMidiFile({}))); // no note at all
    auto cut = good;
    cut.resize(cut.size() - 9); // inside the last note-off
    auto song = parseMidiFile(cut);
    ASSERT_TRUE(song);
    EXPECT_GE(song->events.size(), 2u);
    auto hugeLength = good;
    hugeLength[hugeLength.size() - 30] = 0xFF; // a track length far past the end
    parseMidiFile(hugeLength);                 // must not read out of bounds
}

} // namespace

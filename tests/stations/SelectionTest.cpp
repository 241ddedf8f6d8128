// Next-song selection over a library of real (empty) files with seeded generators.

#include "StationsFixture.hpp"

#include "library/Search.hpp"
#include "stations/Lifecycle.hpp"
#include "stations/Selection.hpp"
#include "stations/StationList.hpp"

#include <map>
#include <set>

namespace tr::test {
namespace {

// Shared base for the tests that run draws against the fixture's app. Settings, player state,
// library and history all live in that app, so each test sets up what its draw reads before it
// calls the selector.
class SelectionTest : public StationsFixture {
protected:
    // The first kind draw of a process has its own rules: get it out of the way.
    void warmUpKindDraw() {
        // chooseKind writes adjusted weights back into the settings, so they are copied first and
        // restored after. The draw still uses up random values, which matters to a test that
        // predicts them.
        MusicSettings saved = app->settings;
        chooseKind(*app);
        app->settings = saved;
    }
};

// A plain TEST, because kindForDraw works from its two arguments and needs no app.
TEST(KindForDrawTest, SharesAreComparedStrictlyInOrder) {
    struct Case {
        KindWeights w; // midi, mp3, fav, radio, tracker
        int r;
        int32_t kind;
    };
    // Each r is compared with running percentages of the total, in the order MIDI, MP3,
    // favourites, radio, with tracker left over. Weights 50, 50, 50, 20, 30 add up to 200, which
    // puts the limits at 25, 50, 75 and 85: 84 is still radio, 85 is tracker. Shares keep their
    // fractions: with 1, 1, 1 the first limit is 33.3, so 33 is still MIDI. With all weights zero
    // no comparison holds and tracker is what remains.
    const Case cases[] = {
        {{50, 50, 0, 0, 0}, 0, kKindMidi},
        {{50, 50, 0, 0, 0}, 49, kKindMidi},
        {{50, 50, 0, 0, 0}, 50, kKindMp3},
        {{50, 50, 0, 0, 0}, 99, kKindMp3},
        {{25, 25, 25, 0, 25}, 74, kKindFavorite},
        {{25, 25, 25, 0, 25}, 75, kKindTracker}, // tracker takes the remainder
        {{0, 0, 0, 10, 0}, 99, kKindInternet},
        {{50, 50, 50, 20, 30}, 84, kKindInternet},
        {{50, 50, 50, 20, 30}, 85, kKindTracker},
        {{1, 1, 1, 0, 0}, 33, kKindMidi},
        {{1, 1, 1, 0, 0}, 66, kKindMp3},
        {{1, 1, 1, 0, 0}, 99, kKindFavorite},
        {{0, 0, 0, 0, 0}, 0, kKindTracker},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kindForDraw(c.w, c.r), c.kind)
            << c.w.midi << "/" << c.w.mp3 << "/" << c.w.fav << "/" << c.w.radio << "/"
            << c.w.tracker << " r=" << c.r;
}

// Every seed gets a new app, so the first chooseKind in the loop body is that app's first draw.
// The ten draws after it show that radio is held back for that one draw and not for good.
TEST_F(SelectionTest, FirstKindDrawNeverYieldsRadioAndKeepsTheRadioWeight) {
    int radioLater = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        makeApp(seed);
        addPlaylist("p", {{"a.mid"}, {"b.mp3"}, {"c.xm"}});
        addInternetStations(2);
        app->stations.player.weightedSongCount = 3;
        // The arguments run MIDI, MP3, tracker, favourites, radio, which differs from the field
        // order of KindWeights. The 20 here is the radio weight.
        setWeights(50, 50, 50, 50, 20);
        ASSERT_NE(chooseKind(*app), kKindInternet) << seed;
        // Radio must be left out without zeroing its stored weight, or the later draws could not
        // reach it.
        ASSERT_EQ(app->settings.rawRadio, 20) << seed;
        // Later draws may.
        for (int i = 0; i < 10; ++i)
            radioLater += chooseKind(*app) == kKindInternet;
    }
    // 10 % of 3000 draws; far from zero.
    EXPECT_GT(radioLater, 200);
}

TEST_F(SelectionTest, KindDrawAdjustsTheWeights) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int stations;
        int midi, mp3, tracker, fav, radio;      // before
        int32_t kind;                            // -1: any of the possible ones
        int eMidi, eMp3, eTracker, eFav, eRadio; // after
    };
    // Two different rules meet here. A total of zero refills the weights of the kinds that are
    // present: with all three file types and two stations they become MIDI 50, MP3 1, tracker 1
    // and radio 30, while favourites stay 0 because no song is one. A negative total is not
    // refilled: -5 stays -5 and the draw yields kKindNone.
    const Case cases[] = {
        {"all zero with MIDI present falls back to MIDI",
         {"a.mid"},
         0,
         0,
         0,
         0,
         0,
         0,
         kKindMidi,
         50,
         0,
         0,
         0,
         0},
        {"all zero with every kind",
         {"a.mid", "b.mp3", "c.it"},
         2,
         0,
         0,
         0,
         0,
         0,
         -2,
         50,
         1,
         1,
         0,
         30},
        {"empty kinds are zeroed", {"a.mp3"}, 0, 50, 50, 50, 50, 20, kKindMp3, 0, 50, 0, 0, 0},
        {"negative total draws nothing", {"a.mid"}, 0, -5, 0, 0, 0, 0, kKindNone, -5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeApp(21);
        std::vector<SongFile> list;
        for (const std::string& f : c.files)
            list.push_back({f});
        addPlaylist("p", list);
        addInternetStations(c.stations);
        // makeApp has just brought back the first-draw rule, so the warm-up has to be repeated for
        // each case, before the draw under test.
        warmUpKindDraw();
        setWeights(c.midi, c.mp3, c.tracker, c.fav, c.radio);
        int32_t kind = chooseKind(*app);
        // A case with kind -2 leaves the drawn kind unchecked, since several kinds have weight
        // after the refill; its weights are still compared.
        if (c.kind != -2) {
            EXPECT_EQ(kind, c.kind);
        }
        const MusicSettings& s = app->settings;
        EXPECT_EQ(s.rawMIDI, c.eMidi);
        EXPECT_EQ(s.rawMP3, c.eMp3);
        EXPECT_EQ(s.rawTracker, c.eTracker);
        EXPECT_EQ(s.rawFav, c.eFav);
        EXPECT_EQ(s.rawRadio, c.eRadio);
    }
}

// With local music off, MIDI keeps a token weight of 1 against 25 for radio, so both kinds still
// turn up.
TEST_F(SelectionTest, KindDrawWithoutLocalMusicPlaysRadio) {
    addPlaylist("p", {{"a.mid"}, {"b.mp3"}});
    addInternetStations(1);
    warmUpKindDraw();
    setLocalMusicEnabled(*app, false);
    std::map<int32_t, int> seen;
    for (int i = 0; i < 500; ++i)
        seen[chooseKind(*app)]++;
    EXPECT_EQ(app->settings.rawMIDI, 1);
    EXPECT_EQ(app->settings.rawRadio, 25);
    EXPECT_EQ(app->settings.rawMP3, 0);
    // 1 : 25 between MIDI and radio.
    EXPECT_EQ(seen.size(), 2u);
    // The expected count is 500 * 25 / 26, about 481, so 440 leaves wide room for chance.
    EXPECT_GT(seen[kKindInternet], 440);
}

// A favourite with favoriteCount 9 comes up ten times as often as a plain song in a station
// draw; in a music folder it has no extra weight.
TEST_F(SelectionTest, FavouritesAreDrawnOnePlusCountTimesAsOften) {
    // The ten plain songs take indexes 0 to 9, so the favourite added next is song 10, the number
    // the loop below tests for.
    std::vector<SongFile> list = songs(10, ".mid");
    list.push_back({"fav.mid", 1, 9});
    addPlaylist("p", list);
    // A depth of 0 turns off the no-repeat window. With it on, recently drawn songs would be
    // refused and the ratio would flatten.
    app->settings.historyDepth = 0;
    constexpr int draws = 20000;
    struct Case {
        int32_t mode;
        double ratio; // favourite draws per plain song's draws
    };
    for (Case c : {Case{kModeStationList, 10.0}, Case{kModeMusicFolder, 1.0}}) {
        SCOPED_TRACE(c.mode);
        app->stations.player.stationMode = c.mode;
        setWeights(50, 0, 0, 0, 0);
        int favorite = 0, plain = 0;
        for (int i = 0; i < draws; ++i) {
            Pick pick = selectNext(*app);
            ASSERT_EQ(pick.index, 0);
            (pick.song == 10 ? favorite : plain)++;
        }
        // The plain count covers ten songs, so it is divided by ten to compare one song with one
        // song. In station mode about half of the draws go to the favourite: 10000 against 1000
        // for each plain song.
        const double ratio = double(favorite) / (double(plain) / 10.0);
        // 8 % either way: over three standard deviations of 20000 draws in the folder case,
        // over five in the station case.
        EXPECT_NEAR(ratio, c.ratio, c.ratio * 0.08) << favorite << " / " << plain;
        // The station total is 10 plain songs plus 1 + 9 entries for the favourite, which makes
        // 20. A music folder counts each of the 11 songs once.
        EXPECT_EQ(app->stations.player.weightedSongCount, c.mode == kModeMusicFolder ? 11 : 20);
    }
}

TEST_F(SelectionTest, FavoritesFilterDecidesWhichSongsAreAccepted) {
    // Two favourite MIDI songs and two plain MIDI songs.
    addPlaylist("p", {{"f1.mid", 1, 0}, {"f2.mid", 1, 0}, {"p1.mid"}, {"p2.mid"}});
    app->settings.historyDepth = 0;
    app->stations.player.weightedSongCount = 4;
    warmUpKindDraw();
    struct Case {
        const char* what;
        int32_t filter;
        bool favouriteKind;     // the draw yields kind 3, else MIDI
        bool favourites, plain; // which songs may come up
    };
    // The filter decides between favourites and others when the draw yields a file kind. When it
    // yields kind 3, favourites are accepted even under filter 2, which otherwise refuses them.
    const Case cases[] = {
        {"all songs, MIDI", 0, false, true, true},
        {"favourites only, MIDI", 1, false, true, false},
        {"non-favourites, MIDI", 2, false, false, true},
        {"non-favourites still admits favourites of kind 3", 2, true, true, false},
        {"favourites only, kind 3", 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->stations.player.favoritesFilter = c.filter;
        bool sawFavourite = false, sawPlain = false;
        for (int i = 0; i < 200; ++i) {
            // The weights are set again before each pick because a draw may rewrite them.
            c.favouriteKind ? setWeights(0, 0, 0, 50, 0) : setWeights(50, 0, 0, 0, 0);
            Pick pick = selectNext(*app);
            // An attempt count of 0 marks the uniform fallback. Such a pick would say nothing
            // about the filter, so the test stops there.
            ASSERT_NE(app->stations.player.selectionAttempts, 0) << "fell back to uniform";
            (pick.song < 2 ? sawFavourite : sawPlain) = true;
        }
        EXPECT_EQ(sawFavourite, c.favourites);
        EXPECT_EQ(sawPlain, c.plain);
    }
}

TEST_F(SelectionTest, NoRepeatWindowFullOfTheKindEndsInTheUniformPick) {
    addPlaylist("m", {{"a.mid"}, {"b.mid"}, {"c.mid"}});
    addPlaylist("x", songs(5, ".mp3"));
    app->settings.historyDepth = 20;
    warmUpKindDraw();
    for (int s = 0; s < 3; ++s)
        app->stations.songHistory.push_back({0, s, 0});
    app->stations.player.historyCount = 3;
    app->stations.player.historyPosition = 2;
    setWeights(50, 0, 0, 0, 0);

    CRand expected = app->random.crand; // the uniform pick's rand() value
    const int n = expected.next() % 8;
    Pick pick = selectNext(*app);
    EXPECT_EQ(app->stations.player.selectionAttempts, 0);
    EXPECT_EQ(pick.libraryDraw, n);
    EXPECT_EQ(pick.index, n < 3 ? 0 : 1);
    EXPECT_EQ(pick.song, n < 3 ? n : n - 3);

    // With a window of 2 the oldest MIDI song is free again and is the only one drawn.
    app->stations.songHistory = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
    app->settings.historyDepth = 2;
    setWeights(50, 0, 0, 0, 0);
    pick = selectNext(*app);
    EXPECT_EQ(pick, (Pick{0, 0, 0, 0}));
    EXPECT_GT(app->stations.player.selectionAttempts, 0);
}

TEST_F(SelectionTest, MissingFilesAreSkippedAndAnEmptyLibraryGivesTheZeroPick) {
    EXPECT_EQ(selectNext(*app), (Pick{0, 0, 0, 0}));
    EXPECT_EQ(pickUniformSong(*app), (Pick{0, 0, 0, 0}));
    EXPECT_TRUE(app->stations.songHistory.empty());

    addPlaylist("p", {{"gone1.mid", 0, 0, false}, {"here.mid"}, {"gone2.mid", 0, 0, false}});
    app->settings.historyDepth = 0;
    setWeights(50, 0, 0, 0, 0);
    // The selection reads no file: until the loader's check has run, the missing ones come up
    // (the load then sets them aside).
    std::set<int32_t> before;
    for (int i = 0; i < 50; ++i)
        before.insert(selectNext(*app).song);
    EXPECT_EQ(before, (std::set<int32_t>{0, 1, 2}));
    LogLines log;
    checkFiles();
    EXPECT_EQ(log.errors, std::vector<std::string>{"2 song files of the library are missing: "
                                                   "they are left out until the next scan."});
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(selectNext(*app).song, 1);
}

TEST_F(SelectionTest, InOrderWalkSkipsMissingFilesAndEndsWhenNoneExists) {
    addPlaylist("one", {{"a.mid"}, {"b.mid", 0, 0, false}, {"c.mp3"}});
    addPlaylist("two", {{"d.xm"}});
    PlayerState& p = app->stations.player;
    p.shuffle = false;
    p.stationMode = kModeMusicFolder;
    checkFiles();
    const std::pair<int, int> expected[] = {{0, 0}, {0, 2}, {1, 0}, {0, 0}, {0, 2}};
    for (auto [playlist, song] : expected) {
        Pick pick = selectNext(*app);
        EXPECT_EQ(pick.index, playlist);
        EXPECT_EQ(pick.song, song);
        EXPECT_EQ(app->stations.songHistory.back(),
                  (HistoryEntry{int32_t(p.currentKind), song, playlist}));
    }
    EXPECT_EQ(p.currentKind, ItemKind::Mp3);
    EXPECT_EQ(p.previousKind, ItemKind::Midi);

    // Nothing exists: one lap, one line, and the walk has moved on by one song.
    makeApp(3);
    addPlaylist("three", {{"a.mid", 0, 0, false}, {"b.mid", 0, 0, false}});
    addPlaylist("four", {{"c.mid", 0, 0, false}});
    app->stations.player.shuffle = false;
    app->stations.player.stationMode = kModeMusicFolder;
    checkFiles();
    LogLines log;
    Pick pick = selectNext(*app);
    EXPECT_EQ(pick.index, 0);
    EXPECT_EQ(pick.song, 0);
    EXPECT_EQ(log.errors, std::vector<std::string>{"No song file of the library exists."});
}

TEST_F(SelectionTest, InternetRotationAndItsPlaylists) {
    addPlaylist("local", songs(4, ".mid"));
    addPlaylist("radio folder", songs(2, ".mp3"));
    addInternetStations(2);
    app->settings.historyDepth = 0;
    warmUpKindDraw();
    PlayerState& p = app->stations.player;

    // Stations only: favoriteCount 0 and 2 give one and three entries.
    app->radio.internetStations[1].favoriteCount = 2;
    std::map<int, int> stationDraws;
    for (int i = 0; i < 4000; ++i) {
        setWeights(0, 0, 0, 0, 50);
        Pick pick = selectNext(*app);
        ASSERT_TRUE(p.pickIsStation);
        ASSERT_EQ(p.currentKind, ItemKind::InternetStation);
        ASSERT_EQ(app->stations.songHistory.back(), (HistoryEntry{3, pick.index, pick.index}));
        EXPECT_EQ(pick.index, p.internetStationIndex);
        stationDraws[pick.index]++;
    }
    EXPECT_NEAR(double(stationDraws[1]) / stationDraws[0], 3.0, 0.3);

    // Stations out of the rotation, a playlist in it: its songs come up, as local songs.
    for (InternetStation& s : app->radio.internetStations)
        s.favoriteCount = -1;
    app->library.playlists[1].iRadioMode = 1;
    for (int i = 0; i < 50; ++i) {
        setWeights(0, 0, 0, 0, 50);
        Pick pick = selectNext(*app);
        ASSERT_EQ(pick.index, 1);
        EXPECT_FALSE(p.pickIsStation);
        EXPECT_EQ(p.currentKind, ItemKind::Mp3);
    }

    // An empty rotation: a local song instead.
    app->library.playlists[1].iRadioMode = 0;
    setWeights(0, 0, 0, 0, 50);
    Pick pick = selectNext(*app);
    EXPECT_FALSE(p.pickIsStation);
    EXPECT_GE(pick.index, 0);
    EXPECT_NE(app->stations.songHistory.back().songType, 3);
}

TEST_F(SelectionTest, InternetModeStaysOnTheTunedStation) {
    addPlaylist("local", songs(2, ".mid"));
    addInternetStations(3);
    PlayerState& p = app->stations.player;
    p.stationMode = kModeInternet;
    p.pickIsStation = true;
    p.internetStationIndex = 2;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(selectNext(*app), (Pick{2, 0, 0, 0}));
    EXPECT_EQ(p.previousKind, ItemKind::InternetStation);

    // A tuned index that has left the list plays a local song.
    p.internetStationIndex = 7;
    Pick pick = selectNext(*app);
    EXPECT_EQ(pick.index, 0);
    EXPECT_FALSE(p.pickIsStation);
}

// Sets up a custom station whose three parts can be told apart by the pick: MP3 songs in playlist
// 0, keyword matches in playlist 1, and the station's own internet list.
class CustomDrawTest : public SelectionTest {
protected:
    CustomDrawTest() {
        // Local part: MP3 songs; keyword part: MIDI songs named "keyword".
        addPlaylist("plain", songs(6, ".mp3"));
        addPlaylist("kw", {{"keyword one.mid"}, {"keyword two.mid"}, {"keyword three.mid"}});
        addInternetStations(1);
        app->settings.historyDepth = 0;
        app->stations.player.customStationActive = true;
        CustomStation s;
        s.name = "Mix";
        // These five weights govern the local part, so it can draw nothing but MP3. The three
        // after them split the draws between local, keyword and internet, 50 to 30 to 20.
        s.rawMIDI = 0;
        s.rawMP3 = 50;
        s.rawTracker = 0;
        s.rawFav = 0;
        s.rawRadio = 0;
        s.rawLocalValue = 50;
        s.rawKeyword = 30;
        s.rawInternet = 20;
        s.localMusicKeywords = {"keyword"};
        InternetStation own;
        own.name = "own";
        InternetStation invalid = own;
        invalid.isValid = false;
        InternetStation excluded = own;
        excluded.isIncluded = false;
        // The usable station sits between an invalid and an excluded one, so a pick of index 0 or
        // 2 would show that a check was skipped.
        s.internetRadioStations = {invalid, own, excluded};
        app->stations.currentStation = s;
    }
};

TEST_F(CustomDrawTest, ThreePartsInProportion) {
    const MusicSettings before = app->settings;
    const int32_t filterBefore = app->stations.player.favoritesFilter;
    int local = 0, keyword = 0, internet = 0;
    constexpr int draws = 10000;
    for (int i = 0; i < draws; ++i) {
        Pick pick = selectForCustomStation(*app);
        const PlayerState& p = app->stations.player;
        if (pick.customInternet) {
            ++internet;
            EXPECT_EQ(pick.index, 1); // the only valid, included station
            EXPECT_TRUE(p.customInternetPick);
            EXPECT_EQ(p.customInternetIndex, 1);
            EXPECT_EQ(app->stations.songHistory.back(), (HistoryEntry{3, 0, 0}));
        } else if (pick.index == 1) {
            ++keyword;
            EXPECT_EQ(p.currentKind, ItemKind::Midi);
            EXPECT_FALSE(p.pickIsStation);
        } else {
            ++local;
            EXPECT_EQ(pick.index, 0);
            EXPECT_EQ(p.currentKind, ItemKind::Mp3);
        }
        ASSERT_EQ(app->settings, before); // the station's weights are put back
        ASSERT_EQ(app->stations.player.favoritesFilter, filterBefore);
    }
    // Shares 50/30/20; two points either way is over four standard deviations.
    EXPECT_NEAR(local, draws * 0.5, draws * 0.02);
    EXPECT_NEAR(keyword, draws * 0.3, draws * 0.02);
    EXPECT_NEAR(internet, draws * 0.2, draws * 0.02);
    // The keyword searches leave their results as the song search results.
    EXPECT_EQ(songSearchResults(*app).size(), 3u);
}

TEST_F(CustomDrawTest, NoPickWithoutWeightsOrWithoutAnActiveStation) {
    CustomStation& s = app->stations.currentStation;
    s.rawLocalValue = s.rawKeyword = s.rawInternet = 0;
    const Pick none{-1, -1, -1, false};
    EXPECT_EQ(selectForCustomStation(*app), none);
    s.rawLocalValue = -10; // a negative total is no pick either
    EXPECT_EQ(selectForCustomStation(*app), none);
    s.rawLocalValue = 100;
    app->stations.player.customStationActive = false;
    EXPECT_EQ(selectForCustomStation(*app), none);
    EXPECT_TRUE(app->stations.songHistory.empty());
}

TEST_F(CustomDrawTest, KeywordsWithoutMatchesAndStationsWithoutCandidatesUseTheSelector) {
    CustomStation& s = app->stations.currentStation;
    s.rawLocalValue = 0;
    s.rawKeyword = 0;
    s.rawInternet = 10;
    s.internetRadioStations.erase(s.internetRadioStations.begin() + 1); // none valid & included
    setWeights(0, 50, 0, 0, 0);
    warmUpKindDraw();
    for (int i = 0; i < 20; ++i) {
        Pick pick = selectForCustomStation(*app);
        EXPECT_FALSE(pick.customInternet);
        EXPECT_EQ(pick.index, 0); // an MP3 song from the general selector
    }
    s.rawInternet = 0;
    s.rawKeyword = 10;
    s.localMusicKeywords = {"nothing matches this"};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(selectForCustomStation(*app).index, 0);
}

TEST_F(SelectionTest, BuiltInStationsDrawWhatTheyPromise) {
    // "MIDI Madness" draws MIDI only, "Tracker Tunes" tracker only.
    addPlaylist("p", {{"a.mid"}, {"b.mp3"}, {"c.mod"}, {"fav.mp3", 1, 3}});
    app->settings.historyDepth = 0;
    useBuiltInStations(*app);
    tuneFirstStation(*app);
    selectForCustomStation(*app); // sets weightedSongCount, takes the first kind draw
    struct Case {
        int index;
        std::vector<int> songs;
    };
    // Station 3 may play just song 0 and station 4 just song 2. The MP3 favourite counts four
    // times in a station draw, so it would soon show up if a station let other kinds through.
    for (const Case& c : {Case{3, {0}}, Case{4, {2}}}) {
        SCOPED_TRACE(c.index);
        applyStation(*app, c.index);
        for (int i = 0; i < 100; ++i) {
            Pick pick = selectForCustomStation(*app);
            ASSERT_EQ(pick.index, 0);
            ASSERT_NE(std::find(c.songs.begin(), c.songs.end(), pick.song), c.songs.end())
                << pick.song;
        }
    }
}

} // namespace
} // namespace tr::test

// The type-ahead search: typed keys read from a key-state source fill the search text, and a
// debounce on a clock moved by hand runs the search half a second after the last key.

#include "library/TypeAhead.hpp"
#include "app/App.hpp"
#include "common/Log.hpp"
#include "input/SearchKeys.hpp"
#include "library/Search.hpp"
#include "platform/keys/Keys.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tr {
namespace {

constexpr int kShift = 0x10, kBackspace = 0x08, kEnter = 0x0D, kSpace = 0x20;

// A clock that moves only when the test says so. The debounce thread sleeps on it until the
// test moves the time past its deadline.
class FakeClock final : public SearchClock {
public:
    explicit FakeClock(TypeAheadState& s) : s_(s) {}
    int64_t nowNs() const override { return now_.load(); }
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   int64_t deadlineNs) override {
        if (now_.load() >= deadlineNs)
            return true;
        sleeping_ = true;
        seen_ = now_.load();
        cv.wait(lock);
        sleeping_ = false;
        return now_.load() >= deadlineNs;
    }
    void advanceMs(int ms) {
        {
            std::lock_guard lock(s_.inputMutex);
            now_ += int64_t(ms) * 1'000'000;
        }
        s_.inputCv.notify_all();
    }
    // True once the debounce has ended, false while it sleeps having seen the time now.
    bool debounceEnded() {
        for (int i = 0; i < 20000; ++i) {
            {
                std::lock_guard lock(s_.inputMutex);
                if (!s_.debounceRunning.load())
                    return true;
                if (sleeping_ && seen_ == now_.load())
                    return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the debounce thread neither slept nor ended";
        return true;
    }

private:
    TypeAheadState& s_;
    std::atomic<int64_t> now_{1'000'000'000};
    bool sleeping_ = false; // guarded by the input lock
    int64_t seen_ = 0;      // guarded by the input lock
};

class TypeAheadTest : public testing::Test {
protected:
    TypeAheadTest() {
        for (const char* path : {"/music/Old_Hits/rock_anthem.mp3", "/music/Jazz/blue.mp3",
                                 "/music/Jazz/rocket man.mp3", "/music/Pop/song.mp3"}) {
            Song s;
            s.songPath = path;
            lists[0].songs.push_back(s);
        }
        app.library.playlists = lists;
        auto c = std::make_shared<FakeClock>(app.library.typeAhead);
        clock = c.get();
        app.library.typeAhead.clock = c;
        app.library.typeAhead.mode = SearchMode::Songs;
        setLogSink([this](bool, std::string_view line) {
            std::lock_guard lock(logMutex);
            log.emplace_back(line);
        });
    }
    ~TypeAheadTest() override {
        finishDebounce();
        app.workers.joinAll();
        setLogSink({});
    }

    // One tick of timer 3 (30 ms).
    void poll() {
        pollSearchKeys(app, keys);
        clock->advanceMs(30);
    }
    void tap(int vk) {
        keys.press(vk);
        poll();
        keys.release(vk);
        poll();
    }
    void type(const std::string& letters) {
        for (char c : letters)
            tap(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    // Lets a pending debounce run out, so that the test ends with no sleeping thread.
    void finishDebounce() {
        while (!clock->debounceEnded())
            clock->advanceMs(1000);
        app.workers.joinAll();
    }
    int searches() {
        std::lock_guard lock(logMutex);
        int n = 0;
        for (const auto& l : log)
            n += l == "Flag is false, should execute searchSongs." ? 1 : 0;
        return n;
    }
    std::vector<int> resultSongs() {
        std::vector<int> out;
        for (const SongRef& r : songSearchResults(app))
            out.push_back(r.song);
        return out;
    }

    test::TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 5u};
    RecordingKeys keys;
    FakeClock* clock = nullptr;
    Library lists = Library(1);
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_F(TypeAheadTest, KeysWithinHalfASecondRunOneSearchHalfASecondAfterTheLast) {
    type("rock"); // 8 polls, 240 ms; the K was released at 210 ms
    EXPECT_EQ(searchText(app), "rock");
    // The last poll that saw a key held was the K's press at 180 ms; 240 ms have passed.
    clock->advanceMs(180 + 500 - 240 - 1);
    EXPECT_FALSE(clock->debounceEnded());
    EXPECT_EQ(searches(), 0);
    clock->advanceMs(1);
    ASSERT_TRUE(clock->debounceEnded());
    app.workers.joinAll();
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(resultSongs(), (std::vector<int>{0, 2})); // rock_anthem, rocket man
    EXPECT_EQ(searchText(app), "rock");
}

TEST_F(TypeAheadTest, AKeyDuringTheDebounceMovesTheDeadline) {
    type("ro");
    clock->advanceMs(400);
    type("ck");
    clock->advanceMs(400);
    EXPECT_FALSE(clock->debounceEnded());
    EXPECT_EQ(searches(), 0);
    finishDebounce();
    EXPECT_EQ(searches(), 1);
}

struct TypingCase {
    const char* name;
    std::vector<std::vector<int>> polls; // the keys held in each poll
    std::string text;
};

class TypingTable : public TypeAheadTest, public testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTable, GivesTheText) {
    for (const auto& held : GetParam().polls) {
        keys.releaseAll();
        for (int vk : held)
            keys.press(vk);
        poll();
    }
    keys.releaseAll();
    poll();
    EXPECT_EQ(searchText(app), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypingTable,
    testing::Values(TypingCase{"ShiftOne", {{kShift}, {kShift, '1'}, {kShift}}, "!"},
                    TypingCase{"ShiftZero", {{kShift, '0'}}, ")"},
                    TypingCase{"ShiftedDigitRow",
                               {{kShift, '2'}, {kShift}, {kShift, '3'}, {kShift}, {kShift, '9'}},
                               "@#("},
                    TypingCase{"DigitAndShiftedLetter", {{'8'}, {}, {kShift, 'Q'}}, "8Q"},
                    TypingCase{"HeldKeyAddsOnce", std::vector<std::vector<int>>(40, {'A'}), "a"},
                    TypingCase{"TwoKeysInOnePollInKeyOrder", {{'B', '3'}}, "3b"},
                    TypingCase{"BackspaceOnEmpty", {{kBackspace}, {}, {kBackspace}}, ""},
                    TypingCase{
                        "BackspaceHeldRemovesOne", {{'A'}, {'B'}, {kBackspace}, {kBackspace}}, "a"},
                    TypingCase{"SpaceBetweenWords",
                               {{'R'}, {'O'}, {'C'}, {'K'}, {kSpace}, {'8'}, {'0'}, {'S'}},
                               "rock 80s"},
                    TypingCase{"OtherKeysIgnored", {{0xBA}, {0xBB}, {0x70}, {'X'}}, "x"}),
    [](const testing::TestParamInfo<TypingCase>& c) { return std::string(c.param.name); });

TEST_F(TypeAheadTest, The256thCharacterIsNotAdded) {
    for (int i = 0; i < 256; ++i)
        tap(i % 2 ? 'A' : 'B');
    EXPECT_EQ(searchText(app).size(), 255u);
    tap(kSpace);
    EXPECT_EQ(searchText(app).size(), 255u);
    tap(kBackspace);
    tap('Z');
    EXPECT_EQ(searchText(app).size(), 255u);
    EXPECT_EQ(searchText(app).back(), 'z');
}

TEST_F(TypeAheadTest, EnterSearchesAtOnceAndTheEmptiedTextRunsNoSecondSearch) {
    type("rock");
    tap(kEnter);
    EXPECT_EQ(searchText(app), "");
    // The Enter thread runs without waiting for the clock.
    for (int i = 0; i < 10000 && searches() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(searches(), 1);
    EXPECT_FALSE(clock->debounceEnded()); // Enter counts as a key for the debounce
    finishDebounce();
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(resultSongs(), (std::vector<int>{0, 2}));
}

TEST_F(TypeAheadTest, AnEmptyTextTypedEmptyStillSearches) {
    // Only the text that Enter emptied is skipped: backspacing to nothing searches for "".
    type("z");
    tap(kBackspace);
    finishDebounce();
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(resultSongs().size(), 4u);
}

TEST_F(TypeAheadTest, RunSearchDispatchesByMode) {
    app.radio.directoryMirrors.clear();
    app.library.typeAhead.mode = SearchMode::Stations;
    runSearch(app, "ab");
    app.library.typeAhead.mode = SearchMode::Songs;
    runSearch(app, "blue");
    std::lock_guard lock(logMutex);
    EXPECT_EQ(log, (std::vector<std::string>{"Creating thread to handle input.",
                                             "Flag is true, should execute searchRadioStations.",
                                             "Creating thread to handle input.",
                                             "Flag is false, should execute searchSongs."}));
    EXPECT_EQ(resultSongs(), (std::vector<int>{1}));
}

} // namespace
} // namespace tr

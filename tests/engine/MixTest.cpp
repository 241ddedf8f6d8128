// The mixer's side of a channel: volume and glides, filters, levels, handles, end notification,
// and calls from many threads at once.

#include "engine/Fixtures.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tr::engine;
using namespace tr::test;

namespace {

class Mix : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_TRUE(encodeSignal(path("1k.wav"), "0.25*sin(2*PI*1000*t)", 4.0));
        ASSERT_TRUE(encodeSignal(path("100.wav"), "0.25*sin(2*PI*100*t)", 4.0));
        ASSERT_TRUE(encodeSignal(path("50.wav"), "0.25*sin(2*PI*50*t)", 4.0));
        ASSERT_TRUE(encodeSignal(path("12k.wav"), "0.25*sin(2*PI*12000*t)", 4.0));
        ASSERT_TRUE(encodeSignal(path("half.wav"), "0.5", 4.0));
        ASSERT_TRUE(encodeSignal(path("short.wav"), "0.5*sin(2*PI*440*t)", 0.3));
        ASSERT_TRUE(encodeSignal(path("440.wav"), "0.5*sin(2*PI*440*t)", 4.0));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string path(const char* name) { return (dir_->path() / name).string(); }
    Handle open(const char* name, bool loop = false) {
        Handle h = engine_.createFileStream(path(name), loop);
        EXPECT_NE(h, 0u);
        return h;
    }
    static TempDir* dir_;
    AudioEngine engine_{EngineOptions{EngineOptions::Output::Manual}};
};
TempDir* Mix::dir_ = nullptr;

TEST_F(Mix, GlideReachesItsTargetOnTimeAndReadsBackMidway) {
    Handle h = open("half.wav");
    engine_.setVolume(h, 0.0f);
    engine_.play(h);
    ASSERT_TRUE(engine_.glideVolume(h, 1.0f, 500)); // returns at once
    EXPECT_TRUE(engine_.isGliding(h));
    auto first = pullSeconds(engine_, 0.25);
    EXPECT_NEAR(engine_.volume(h), 0.5f, 0.01f);
    EXPECT_NEAR(first.back(), 0.25f, 0.01f); // 0.5 signal at half volume
    pullSeconds(engine_, 0.25);
    EXPECT_FLOAT_EQ(engine_.volume(h), 1.0f);
    EXPECT_FALSE(engine_.isGliding(h));
    auto after = pullFrames(engine_, 100);
    EXPECT_NEAR(after[0], 0.5f, 0.001f);
    // Glide down, then set at once: setVolume ends the glide.
    engine_.glideVolume(h, 0.0f, 1000);
    pullSeconds(engine_, 0.1);
    EXPECT_NEAR(engine_.volume(h), 0.9f, 0.01f);
    engine_.setVolume(h, 0.3f);
    pullSeconds(engine_, 0.1);
    EXPECT_FLOAT_EQ(engine_.volume(h), 0.3f);
    EXPECT_FALSE(engine_.isGliding(h));
}

TEST_F(Mix, LevelIsTheChannelsOwnPeakBeforeItsVolume) {
    Handle h = open("half.wav");
    EXPECT_FALSE(engine_.level(h).has_value());
    EXPECT_EQ(engine_.lastError(), EngineError::NotPlaying);
    engine_.setVolume(h, 0.2f);
    engine_.play(h);
    pullSeconds(engine_, 0.1);
    auto lv = engine_.level(h);
    ASSERT_TRUE(lv.has_value());
    EXPECT_NEAR(lv->left, 16384, 10);
    EXPECT_NEAR(lv->right, 16384, 10);
    engine_.pause(h);
    EXPECT_FALSE(engine_.level(h).has_value());
    EXPECT_EQ(engine_.channelState(h), ChannelState::Paused);
    engine_.play(h);
    EXPECT_EQ(engine_.channelState(h), ChannelState::Playing);
}

TEST_F(Mix, FiltersShapeTheSpectrumAndChangeLive) {
    struct Case {
        FilterParams params;
        const char* boosted;
        const char* untouched;
        double gainDb;
    };
    const Case cases[] = {
        {{FilterKind::Peaking, 1000, 12, 0.5f, 1}, "1k.wav", "100.wav", 12},
        {{FilterKind::LowShelf, 200, 6, 0.5f, 1}, "50.wav", "12k.wav", 6},
        {{FilterKind::HighShelf, 4000, 6, 0.5f, 1}, "12k.wav", "50.wav", 6},
    };
    auto measure = [&](const char* file, const FilterParams* p, Handle* filterOut) {
        Handle h = open(file);
        Handle f = p ? engine_.addFilter(h, *p) : 0;
        if (filterOut)
            *filterOut = f;
        engine_.play(h);
        pullSeconds(engine_, 0.3);
        double db = 20 * std::log10(peak(pullSeconds(engine_, 0.5)));
        engine_.release(h);
        return db;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boosted);
        double plainBoosted = measure(c.boosted, nullptr, nullptr);
        double plainOther = measure(c.untouched, nullptr, nullptr);
        EXPECT_NEAR(measure(c.boosted, &c.params, nullptr) - plainBoosted, c.gainDb, 1.0);
        EXPECT_NEAR(measure(c.untouched, &c.params, nullptr) - plainOther, 0.0, 0.6);
    }
    // Live: the same filter back to 0 dB on the next block; removing it is as good.
    Handle h = open("1k.wav");
    FilterParams band{FilterKind::Peaking, 1000, 12, 0.5f, 1};
    Handle f = engine_.addFilter(h, band);
    ASSERT_NE(f, 0u);
    engine_.play(h);
    pullSeconds(engine_, 0.3);
    EXPECT_GT(peak(pullSeconds(engine_, 0.2)), 0.9f);
    band.gainDb = 0;
    EXPECT_TRUE(engine_.setFilter(f, band));
    pullSeconds(engine_, 0.05);
    EXPECT_NEAR(peak(pullSeconds(engine_, 0.2)), 0.25f, 0.01f);
    band.gainDb = -12;
    engine_.setFilter(f, band);
    EXPECT_TRUE(engine_.removeFilter(f));
    EXPECT_FALSE(engine_.setFilter(f, band));
    EXPECT_EQ(engine_.lastError(), EngineError::BadHandle);
    pullSeconds(engine_, 0.05);
    EXPECT_NEAR(peak(pullSeconds(engine_, 0.2)), 0.25f, 0.01f);
    band.centerHz = std::nanf("");
    EXPECT_EQ(engine_.addFilter(h, band), 0u);
    EXPECT_EQ(engine_.lastError(), EngineError::Parameter);
}

TEST_F(Mix, HandlesAreCheckedAndReleasedAtAnyTime) {
    EXPECT_FALSE(engine_.play(12345));
    EXPECT_EQ(engine_.lastError(), EngineError::BadHandle);
    EXPECT_LT(engine_.length(0), 0);
    EXPECT_EQ(engine_.lastError(), EngineError::BadHandle);

    Handle a = open("half.wav");
    Handle b = open("1k.wav");
    Handle f = engine_.addFilter(b, {});
    EXPECT_EQ(engine_.openStreamCount(), 2);
    EXPECT_FALSE(engine_.play(f)); // a filter is not a channel
    EXPECT_EQ(engine_.lastError(), EngineError::BadHandle);
    engine_.play(a);
    engine_.play(b);
    engine_.glideVolume(a, 0.0f, 8000);
    pullSeconds(engine_, 0.1);
    EXPECT_TRUE(engine_.release(a)); // while gliding
    EXPECT_FALSE(engine_.release(a));
    EXPECT_TRUE(engine_.release(b)); // its filter goes with it
    EXPECT_FALSE(engine_.setFilter(f, {}));
    EXPECT_EQ(engine_.openStreamCount(), 0);
    pullSeconds(engine_, 0.1);
}

TEST_F(Mix, EndNotificationComesOnceOnAnEngineThread) {
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    std::thread::id from;
    Handle h = open("short.wav");
    ASSERT_TRUE(engine_.setEndCallback(h, [&](Handle which) {
        std::lock_guard lock(m);
        EXPECT_EQ(which, h);
        from = std::this_thread::get_id();
        ++calls;
        cv.notify_all();
    }));
    engine_.play(h);
    pullSeconds(engine_, 0.5);
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls > 0; }));
    EXPECT_NE(from, std::this_thread::get_id());
    lock.unlock();
    pullSeconds(engine_, 0.5);
    lock.lock();
    EXPECT_EQ(calls, 1);
    lock.unlock();

    // Looping: no end.
    Handle l = open("short.wav", true);
    std::atomic<int> loopEnds{0};
    engine_.setEndCallback(l, [&](Handle) { ++loopEnds; });
    engine_.play(l);
    pullSeconds(engine_, 1.0);
    EXPECT_EQ(engine_.channelState(l), ChannelState::Playing);
    engine_.release(l);
    EXPECT_EQ(loopEnds.load(), 0);
}

TEST_F(Mix, CallsFromManyThreadsAtOnce) {
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        while (!stop.load())
            pullFrames(engine_, 512);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                Handle h = engine_.createFileStream(path(t % 2 ? "1k.wav" : "short.wav"));
                ASSERT_NE(h, 0u);
                engine_.setVolume(h, 0.0f);
                engine_.play(h);
                engine_.glideVolume(h, 1.0f, 50);
                Handle f = engine_.addFilter(h, {FilterKind::Peaking, 500, 3, 1, 1});
                engine_.setFilter(f, {FilterKind::Peaking, 800, -3, 1, 1});
                engine_.level(h);
                engine_.seek(h, 0.1);
                engine_.position(h);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                engine_.release(h);
            }
        });
    }
    for (auto& w : workers)
        w.join();
    stop.store(true);
    mixer.join();
    EXPECT_EQ(engine_.openStreamCount(), 0);
}

// Every start, pause, resume, stop and release of a playing channel is ramped: the output's
// largest step from one sample to the next stays under twice the 440 Hz sine's own (0.031).
TEST_F(Mix, StartPauseResumeStopAndReleaseNeverJumpTheWaveform) {
    auto largestStep = [](const std::vector<float>& s) {
        float step = 0;
        for (std::size_t i = 2; i < s.size(); i += 2)
            step = std::max(step, std::abs(s[i] - s[i - 2]));
        return step;
    };
    const float natural = 0.5f * float(2 * M_PI * 440.0 / 44100.0);
    std::vector<float> out;
    auto pull = [&](double seconds) {
        auto s = pullSeconds(engine_, seconds);
        out.insert(out.end(), s.begin(), s.end());
    };
    Handle a = open("440.wav");
    ASSERT_TRUE(engine_.seek(a, 0.1013)); // the sine is near its peak when it starts
    engine_.play(a);
    pull(0.1013);
    engine_.pause(a);
    pull(0.05);
    engine_.play(a);
    pull(0.1111);
    engine_.stop(a);
    pull(0.05);
    engine_.play(a);
    pull(0.0977);
    engine_.release(a);
    pull(0.05);
    EXPECT_GT(peak(out), 0.45f);
    EXPECT_LT(largestStep(out), 2 * natural);
}

} // namespace

// The device output on SDL's dummy driver (the tests run with SDL_AUDIODRIVER=dummy): the
// engine plays in real time without a sound card.

#include "engine/Fixtures.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tr::engine;
using namespace tr::test;

namespace {

TEST(Output, DummyDriverPlaysInRealTime) {
    TempDir d;
    ASSERT_TRUE(encodeSignal(d.path() / "s.wav", "0.5*sin(2*PI*440*t)", 0.6));
    AudioEngine engine;
    ASSERT_TRUE(engine.outputReady());
    EXPECT_FALSE(engine.outputName().empty());
    float buffer[64];
    EXPECT_FALSE(engine.pull(buffer, 32)); // only the manual output can be pulled
    Handle h = engine.createFileStream((d.path() / "s.wav").string());
    ASSERT_NE(h, 0u);
    std::atomic<bool> ended{false};
    engine.setEndCallback(h, [&](Handle) { ended.store(true); });
    auto start = std::chrono::steady_clock::now();
    engine.play(h);
    while (!ended.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended.load());
    // Played on a clock: not faster than the audio.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_NEAR(engine.position(h), 0.6, 0.01);
}

} // namespace

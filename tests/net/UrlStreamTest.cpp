#include "engine/UrlStream.hpp"

#include "net/NetFixtures.hpp"
#include "support/StreamServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace tr::engine {
namespace {

using namespace std::chrono_literals;
using test::StreamResponse;
using test::StreamServer;

StreamResponse station(const std::string& type, const std::string& body) {
    StreamResponse r;
    r.headers = {"Content-Type: " + type, "icy-name: Test FM", "icy-description: Only sines",
                 "Server: TestCast"};
    r.body = body;
    r.metaInt = 4000;
    return r;
}

// Frequency of the left channel from its rising zero crossings.
double frequencyOf(const std::vector<float>& stereo) {
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 2; i < stereo.size(); i += 2) {
        if (stereo[i - 2] < 0 && stereo[i] >= 0) {
            if (crossings == 0)
                first = i / 2;
            last = i / 2;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * 44100.0 / static_cast<double>(last - first);
}

TEST(UrlStream, StationsDecodeAtTheirFrequencyAndCountSecondsPlayed) {
    const struct {
        const char* type;
        std::string body;
        double hz;
    } cases[] = {
        {"audio/mpeg", test::netMp3(), 440},
        {"audio/aacp", test::netAac(), 1000},
        {"application/octet-stream", test::netMp3(), 440}, // no hint: FFmpeg probes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        StreamServer server;
        server.route("/live", station(c.type, c.body));
        EngineOptions options;
        options.output = EngineOptions::Output::Manual;
        AudioEngine engine(options);

        const Handle h = createUrlStream(engine, server.url("/live"), {.loop = true});
        ASSERT_NE(h, 0u) << lastUrlStreamError();
        EXPECT_EQ(engine.streamKind(h), StreamKind::Network);
        EXPECT_LT(engine.length(h), 0);
        ASSERT_TRUE(engine.play(h));

        std::vector<float> out(44100 * 2 * 2); // 2 s
        ASSERT_TRUE(engine.pull(out.data(), 44100 * 2));
        out.erase(out.begin(), out.begin() + 4410 * 2); // past the decoder's start-up
        EXPECT_NEAR(frequencyOf(out), c.hz, c.hz * 0.01);
        EXPECT_NEAR(engine.position(h), 2.0, 0.05);
        EXPECT_TRUE(engine.release(h));
    }
}

TEST(UrlStream, TagsAndTitleChangesArriveWhilePlaying) {
    StreamServer server;
    StreamResponse r = station("audio/mpeg", test::netMp3());
    r.titles = {{0, "StreamTitle='Artist - First';StreamUrl='';"},
                {40000, "StreamTitle='Artist - Second';StreamUrl='';"}};
    r.bytesPerSecond = 64000; // four times real time: the download keeps just ahead of the mix
    server.route("/live", r);
    EngineOptions options;
    options.output = EngineOptions::Output::Manual;
    AudioEngine engine(options);

    const Handle h = createUrlStream(engine, server.url("/live"));
    ASSERT_NE(h, 0u) << lastUrlStreamError();
    auto tags = urlStreamTags(engine, h);
    ASSERT_TRUE(tags.has_value());
    EXPECT_EQ(tags->icyHeaders,
              (std::vector<std::string>{"icy-name: Test FM", "icy-description: Only sines",
                                        "icy-metaint: 4000"}));
    ASSERT_FALSE(tags->httpHeaders.empty());
    EXPECT_EQ(tags->httpHeaders.front(), "HTTP/1.0 200 OK");
    EXPECT_EQ(tags->contentType, "audio/mpeg");

    ASSERT_TRUE(engine.play(h));
    std::vector<std::string> titles;
    std::vector<float> out(4410 * 2);
    for (int i = 0; i < 50; ++i) { // 5 s of the 6 s stream
        ASSERT_TRUE(engine.pull(out.data(), 4410));
        tags = urlStreamTags(engine, h);
        if (tags && tags->metadata && (titles.empty() || titles.back() != *tags->metadata))
            titles.push_back(*tags->metadata);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"StreamTitle='Artist - First';StreamUrl='';",
                                                "StreamTitle='Artist - Second';StreamUrl='';"}));
    EXPECT_FALSE(urlStreamTags(engine, 12345).has_value());
    EXPECT_EQ(engine.lastError(), EngineError::BadHandle);
}

TEST(UrlStream, BadAddressesGiveNoHandle) {
    StreamServer server;
    int closedPort = 0;
    {
        StreamServer gone;
        closedPort = gone.port();
    }
    const std::string ok = "HTTP/1.0 200 OK";
    std::string junk(20000, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919 + 13) % 251 + 1);
    server.route("/page", test::reply(ok, {"Content-Type: text/html"}, "<html></html>"));
    server.route("/empty", test::reply(ok, {"Content-Type: audio/mpeg"}));
    server.route("/gone", test::reply("HTTP/1.0 404 Not Found"));
    server.route("/silent", test::noAnswer());
    server.route("/junk", test::reply(ok, {"Content-Type: audio/mpeg"}, junk));
    StreamResponse stalled = station("audio/mpeg", test::netMp3());
    stalled.stallAfter = 100; // starts, then never gives the decoder a whole frame
    server.route("/stalled", stalled);

    const struct {
        std::string url;
        EngineError error;
    } cases[] = {
        {server.url("/page"), EngineError::Format},
        {server.url("/empty"), EngineError::Format},
        {server.url("/junk"), EngineError::Format},
        {server.url("/gone"), EngineError::FileOpen},
        {server.url("/silent"), EngineError::FileOpen},
        {server.url("/stalled"), EngineError::FileOpen},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", EngineError::FileOpen},
    };
    AudioEngine engine({.output = EngineOptions::Output::Manual});
    for (const auto& c : cases) {
        const Handle h = createUrlStream(engine, c.url, {.startTimeout = 500ms});
        EXPECT_EQ(h, 0u) << c.url;
        EXPECT_EQ(engine.lastError(), c.error) << c.url << ": " << lastUrlStreamError();
        EXPECT_FALSE(lastUrlStreamError().empty()) << c.url;
    }
    EXPECT_EQ(engine.openStreamCount(), 0);
}

// Real-time output (SDL's dummy driver in the tests).
TEST(UrlStream, StallPlaysSilenceAndFreeingReturnsAtOnce) {
    StreamServer server;
    StreamResponse r = station("audio/mpeg", test::netMp3());
    r.stallAfter = 12000; // ~0.7 s of audio, then the connection stays open and silent
    server.route("/live", r);
    AudioEngine engine;
    const Handle h = createUrlStream(engine, server.url("/live"));
    ASSERT_NE(h, 0u) << lastUrlStreamError();
    ASSERT_TRUE(engine.play(h));

    // Wait until the position stands still: the buffered audio has played.
    double before = -1;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(100ms);
        const double now = engine.position(h);
        if (now > 0.5 && now == before)
            break;
        before = now;
    }
    EXPECT_NEAR(engine.position(h), 0.7, 0.1);
    EXPECT_EQ(engine.channelState(h), ChannelState::Playing);
    std::this_thread::sleep_for(100ms); // the 20 ms level window holds only silence now
    const auto level = engine.level(h);
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(level->left, 0);
    EXPECT_EQ(level->right, 0);

    // Only the abort can end this: the server never sends again.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine.release(h));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(UrlStream, ADroppedConnectionEndsTheStream) {
    StreamServer server;
    StreamResponse r = station("audio/mpeg", test::netMp3());
    r.body.resize(16000); // one second, then the server closes
    server.route("/live", r);
    AudioEngine engine({.output = EngineOptions::Output::Manual});
    const Handle h = createUrlStream(engine, server.url("/live"), {.loop = true});
    ASSERT_NE(h, 0u) << lastUrlStreamError();
    std::atomic<int> ends{0};
    engine.setEndCallback(h, [&](Handle) { ++ends; });
    ASSERT_TRUE(engine.play(h));
    std::vector<float> out(44100 * 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(engine.pull(out.data(), 44100));
    for (int i = 0; i < 500 && ends.load() == 0; ++i) // the callback comes on an engine thread
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ends.load(), 1);
    EXPECT_NE(engine.channelState(h), ChannelState::Playing);
    EXPECT_NEAR(engine.position(h), 1.0, 0.1);
    engine.release(h);
}

TEST(UrlStream, ProbeReadsTagsAndLetsGo) {
    StreamServer server;
    StreamResponse r = station("audio/mpeg", test::netMp3());
    r.repeat = true; // an endless station
    r.titles = {{0, "StreamTitle='Probe Me';"}};
    server.route("/live", r);
    AudioEngine engine({.output = EngineOptions::Output::Manual});
    const Handle h = createUrlStream(engine, server.url("/live"), {.mode = UrlStreamMode::Probe});
    ASSERT_NE(h, 0u) << lastUrlStreamError();
    const auto tags = urlStreamTags(engine, h);
    ASSERT_TRUE(tags.has_value());
    EXPECT_EQ(tags->icyHeaders.front(), "icy-name: Test FM");
    EXPECT_EQ(tags->metadata.value_or(""), "StreamTitle='Probe Me';");
    EXPECT_TRUE(engine.release(h));
    for (int i = 0; i < 200 && server.openConnections() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server.openConnections(), 0);
}

} // namespace
} // namespace tr::engine

#include "platform/net/NetStream.hpp"

#include "net/NetFixtures.hpp"
#include "support/StreamServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tr::net {
namespace {

using namespace std::chrono_literals;
using test::StreamResponse;
using test::StreamServer;

struct Received {
    std::string audio;
    std::vector<std::string> metas; // each new metadata block, in order
    ReadStatus last = ReadStatus::Data;
};

// Reads to the end, noting every metadata change between reads of `piece` bytes.
Received readAll(NetStream& stream, std::size_t piece = 4096) {
    Received r;
    std::uint64_t serial = 0;
    std::vector<char> buf(piece);
    for (;;) {
        const ReadResult got = stream.read(buf.data(), buf.size(), 10s);
        if (stream.metadataSerial() != serial) {
            serial = stream.metadataSerial();
            r.metas.push_back(stream.metadata());
        }
        r.last = got.status;
        if (got.status != ReadStatus::Data)
            return r;
        r.audio.append(buf.data(), got.bytes);
    }
}

StreamResponse mp3Station() {
    StreamResponse r;
    r.headers = {"Content-Type: audio/mpeg", "icy-name: Test FM", "icy-genre: Rock", "icy-br: 128",
                 "Server: TestCast"};
    r.body = test::netMp3();
    r.metaInt = 3000;
    return r;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(NetStream, DeliversTheAudioAndTagsOfAnIcyStation) {
    StreamServer server;
    StreamResponse r = mp3Station();
    // Titles change every 32 KB; the 16 KB buffer keeps the download close behind the reader,
    // so each one is seen.
    r.titles = {{0, "StreamTitle='One';StreamUrl='';"},
                {32768, "StreamTitle='Two';StreamUrl='';"},
                {65536, "StreamTitle='Caf\xE9';"}}; // Latin-1, kept as sent
    server.route("/live", r);

    NetStreamOptions options;
    options.bufferBytes = 16384;
    NetStream stream(server.url("/live"), options);
    ASSERT_TRUE(stream.waitStarted()) << stream.errorText();
    EXPECT_EQ(stream.formatHint(), "mp3");
    EXPECT_EQ(stream.status(), 200);

    const auto icy = stream.icyHeaders();
    EXPECT_EQ(icy, (std::vector<std::string>{"icy-name: Test FM", "icy-genre: Rock", "icy-br: 128",
                                             "icy-metaint: 3000"}));
    const auto http = stream.httpHeaders();
    EXPECT_EQ(http.front(), "HTTP/1.0 200 OK");
    EXPECT_TRUE(contains(http, "Server: TestCast"));
    EXPECT_TRUE(contains(http, "icy-name: Test FM"));
    EXPECT_TRUE(contains(server.requestHeaders("/live"), "Icy-MetaData: 1"));

    const Received got = readAll(stream, 2048);
    EXPECT_EQ(got.last, ReadStatus::End);
    EXPECT_TRUE(got.audio == test::netMp3()) << "audio differs, " << got.audio.size();
    EXPECT_EQ(got.metas, (std::vector<std::string>{"StreamTitle='One';StreamUrl='';",
                                                   "StreamTitle='Two';StreamUrl='';",
                                                   "StreamTitle='Caf\xE9';"}));
}

// Ways of serving that must all give the same audio bytes.
TEST(NetStream, ServingVariantsGiveTheSameAudio) {
    struct Case {
        const char* name;
        StreamResponse response;
        bool expectTitle;
    };
    const std::string title = "StreamTitle='Split Song';";
    std::vector<Case> cases;
    {
        StreamResponse r = mp3Station();
        r.statusLine = "ICY 200 OK";
        r.titles = {{0, title}};
        cases.push_back({"icy status line", r, true});
    }
    {
        StreamResponse r = mp3Station();
        r.statusLine = "HTTP/1.1 200 OK";
        r.chunked = true;
        r.writeSize = 1000;
        r.titles = {{0, title}};
        cases.push_back({"chunked", r, true});
    }
    {
        StreamResponse r = mp3Station();
        r.body.resize(20000); // a short one: every byte is its own write
        r.writeSize = 1;
        r.metaInt = 1000;
        r.titles = {{0, title}};
        cases.push_back({"one-byte writes", r, true});
    }
    {
        StreamResponse r = mp3Station();
        r.metaInt = 0;
        r.headers.push_back("icy-metaint: 0");
        cases.push_back({"metaint 0", r, false});
    }
    {
        StreamResponse r = mp3Station();
        r.metaInt = 0;
        r.headers.push_back("icy-metaint: often");
        cases.push_back({"metaint not a number", r, false});
    }
    {
        StreamResponse r;
        r.headers = {"Content-Type: audio/aacp", "icy-name: AAC Test"};
        r.body = test::netAac();
        r.metaInt = 5000;
        r.titles = {{0, title}};
        cases.push_back({"aac", r, true});
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamServer server;
        server.route("/s", c.response);
        NetStream stream(server.url("/s"));
        ASSERT_TRUE(stream.waitStarted()) << stream.errorText();
        const Received got = readAll(stream);
        EXPECT_EQ(got.last, ReadStatus::End);
        EXPECT_TRUE(got.audio == c.response.body) << got.audio.size();
        if (c.expectTitle)
            EXPECT_EQ(got.metas, std::vector<std::string>{title});
        else
            EXPECT_TRUE(got.metas.empty());
    }
}

TEST(NetStream, FollowsRedirectsAndKeepsTheFinalHeaders) {
    StreamServer server;
    server.route("/a", test::redirectTo("/b"));
    server.route("/b", test::redirectTo("/live", "HTTP/1.0 301 Moved Permanently"));
    server.route("/live", mp3Station());
    NetStream stream(server.url("/a"));
    ASSERT_TRUE(stream.waitStarted()) << stream.errorText();
    EXPECT_EQ(stream.httpHeaders().front(), "HTTP/1.0 200 OK");
    EXPECT_TRUE(contains(stream.icyHeaders(), "icy-name: Test FM"));
    EXPECT_TRUE(contains(server.requestHeaders("/live"), "Icy-MetaData: 1"));
    EXPECT_TRUE(readAll(stream).audio == test::netMp3());
}

TEST(NetStream, FailsCleanlyWhenThereIsNoAudio) {
    StreamServer server;
    // A port with nothing listening: take one, then close it.
    int closedPort = 0;
    {
        StreamServer gone;
        closedPort = gone.port();
    }
    const std::string ok = "HTTP/1.0 200 OK";
    server.route("/page",
                 test::reply(ok, {"Content-Type: text/html"}, "<html><body>No</body></html>"));
    server.route("/page-as-audio",
                 test::reply(ok, {"Content-Type: audio/mpeg"}, "\r\n<!DOCTYPE html><html></html>"));
    server.route("/empty", test::reply(ok, {"Content-Type: audio/mpeg"}));
    server.route("/gone", test::reply("HTTP/1.1 404 Not Found", {}, "no"));
    server.route("/icy-gone", test::reply("ICY 404 Resource Not Available"));
    server.route("/error", test::reply("HTTP/1.0 503 Service Unavailable"));
    server.route("/loop", test::redirectTo("/loop"));
    server.route("/silent", test::noAnswer());

    const struct {
        std::string url;
        NetStreamError error;
    } cases[] = {
        {server.url("/page"), NetStreamError::NotAudio},
        {server.url("/page-as-audio"), NetStreamError::NotAudio},
        {server.url("/empty"), NetStreamError::NotAudio},
        {server.url("/gone"), NetStreamError::BadStatus},
        {server.url("/icy-gone"), NetStreamError::BadStatus},
        {server.url("/error"), NetStreamError::BadStatus},
        {server.url("/loop"), NetStreamError::BadStatus},
        {server.url("/silent"), NetStreamError::Timeout},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", NetStreamError::Unreachable},
        {"nothing://at/all", NetStreamError::Unreachable},
    };
    for (const auto& c : cases) {
        NetStreamOptions options;
        options.startTimeout = 400ms;
        NetStream stream(c.url, options);
        EXPECT_FALSE(stream.waitStarted()) << c.url;
        EXPECT_EQ(stream.error(), c.error) << c.url << ": " << stream.errorText();
        EXPECT_FALSE(stream.errorText().empty());
        char buf[16];
        EXPECT_NE(stream.read(buf, sizeof buf, 0ms).status, ReadStatus::Data) << c.url;
    }
    EXPECT_LE(server.requestCount("/loop"), 11); // the first request and 10 redirects
}

// The server sends a few kilobytes and then nothing, keeping the connection open.
TEST(NetStream, StallGivesNoDataAndFreeingReturnsAtOnce) {
    StreamServer server;
    StreamResponse r = mp3Station();
    r.stallAfter = 6000;
    server.route("/stall", r);

    auto stream = std::make_unique<NetStream>(server.url("/stall"));
    ASSERT_TRUE(stream->waitStarted());
    std::string audio;
    char buf[4096];
    for (;;) {
        const ReadResult got = stream->read(buf, sizeof buf, 300ms);
        if (got.status != ReadStatus::Data) {
            EXPECT_EQ(got.status, ReadStatus::Timeout); // still connected, just nothing
            break;
        }
        audio.append(buf, got.bytes);
    }
    EXPECT_EQ(audio.size(), 6000u - 1); // one empty metadata block among the first 6000 bytes
    EXPECT_FALSE(stream->ended());

    // The stalled server would never end this transfer: only the abort can.
    const auto before = std::chrono::steady_clock::now();
    stream.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST(NetStream, FreeingWhileConnectingReturnsAtOnce) {
    StreamServer server;
    server.route("/silent", test::noAnswer());
    auto stream = std::make_unique<NetStream>(server.url("/silent")); // 10 s start time
    while (server.requestCount("/silent") == 0)
        std::this_thread::sleep_for(5ms);
    const auto before = std::chrono::steady_clock::now();
    stream.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST(NetStream, AbortWakesABlockedReader) {
    StreamServer server;
    StreamResponse r = mp3Station();
    r.stallAfter = 1000;
    server.route("/stall", r);
    NetStream stream(server.url("/stall"));
    ASSERT_TRUE(stream.waitStarted());
    char buf[4096];
    while (stream.read(buf, sizeof buf, 200ms).status == ReadStatus::Data) {
    }
    std::thread aborter([&] {
        std::this_thread::sleep_for(50ms);
        stream.abort();
    });
    EXPECT_EQ(stream.read(buf, sizeof buf, std::chrono::hours(1000)).status, ReadStatus::Aborted);
    aborter.join();
}

TEST(NetStream, LongSilenceCountsAsADroppedConnection) {
    StreamServer server;
    StreamResponse r = mp3Station();
    r.stallAfter = 6000;
    server.route("/stall", r);
    NetStreamOptions options;
    options.dropTimeout = 300ms;
    NetStream stream(server.url("/stall"), options);
    ASSERT_TRUE(stream.waitStarted());
    const Received got = readAll(stream);
    EXPECT_EQ(got.last, ReadStatus::End);
    EXPECT_EQ(got.audio.size(), 6000u - 1);
    EXPECT_TRUE(stream.ended());
}

TEST(NetStream, AServerThatClosesEndsTheStreamAfterItsBytes) {
    StreamServer server;
    StreamResponse r = mp3Station();
    r.body.resize(10000);
    r.metaInt = 0;
    server.route("/short", r);
    NetStream stream(server.url("/short"));
    ASSERT_TRUE(stream.waitStarted());
    const Received got = readAll(stream);
    EXPECT_EQ(got.last, ReadStatus::End);
    EXPECT_TRUE(got.audio == r.body);
}

TEST(NetStream, FormatHintFromContentType) {
    const std::pair<const char*, const char*> cases[] = {
        {"audio/mpeg", "mp3"},
        {"Audio/MPEG; charset=x", "mp3"},
        {"audio/aacp", "aac"},
        {"audio/aac", "aac"},
        {"application/ogg", "ogg"},
        {"audio/flac", "flac"},
        {"application/octet-stream", ""},
        {"", ""},
    };
    for (const auto& [type, hint] : cases)
        EXPECT_EQ(formatHintFor(type), hint) << type;
}

} // namespace
} // namespace tr::net

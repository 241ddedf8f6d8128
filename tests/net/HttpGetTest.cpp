#include "platform/net/HttpGet.hpp"

#include "support/StreamServer.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

namespace tr::net {
namespace {

using namespace std::chrono_literals;
using test::StreamResponse;
using test::StreamServer;

TEST(HttpGet, ReturnsBodyAndStatusAfterRedirects) {
    StreamServer server;
    server.route("/list.pls", test::redirectTo("/x"));
    server.route("/x",
                 test::reply("HTTP/1.0 200 OK", {"Content-Type: audio/x-scpls"}, "[playlist]\n"));
    server.route("/missing", test::reply("HTTP/1.0 404 Not Found", {}, "gone"));

    HttpRequest request;
    request.headers = {"Cache-Control: no-cache"};
    const HttpResponse ok = httpGet(server.url("/list.pls"), request);
    EXPECT_TRUE(ok.ok()) << ok.error;
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "[playlist]\n");
    EXPECT_EQ(ok.contentType, "audio/x-scpls");
    const auto sent = server.requestHeaders("/x");
    EXPECT_NE(std::find(sent.begin(), sent.end(), "Cache-Control: no-cache"), sent.end());

    const HttpResponse missing = httpGet(server.url("/missing"));
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.transferred);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "gone");
}

TEST(HttpGet, GivesUpOnSilenceAndOnEndlessBodies) {
    StreamServer server;
    server.route("/silent", test::noAnswer());
    StreamResponse endlessBody = test::reply("HTTP/1.0 200 OK", {}, std::string(64 * 1024, 'x'));
    endlessBody.repeat = true;
    server.route("/stream", endlessBody);

    HttpRequest request;
    request.timeout = 300ms;
    const HttpResponse silent = httpGet(server.url("/silent"), request);
    EXPECT_FALSE(silent.ok());
    EXPECT_FALSE(silent.transferred);
    EXPECT_FALSE(silent.error.empty());

    request.timeout = 10s;
    request.maxBytes = 1024 * 1024;
    const HttpResponse endless = httpGet(server.url("/stream"), request);
    EXPECT_FALSE(endless.ok());
    EXPECT_TRUE(endless.body.empty());
    EXPECT_NE(endless.error.find("longer"), std::string::npos) << endless.error;
}

TEST(HttpGet, ReadsNothingButHttpAddresses) {
    test::TempDir dir;
    const auto file = dir.write("list.pls", "[playlist]\nFile1=http://x/\n");
    StreamServer server;
    server.route("/to-file", test::redirectTo("file://" + file.string()));
    for (const std::string& url : {"file://" + file.string(), server.url("/to-file")}) {
        const HttpResponse r = httpGet(url);
        EXPECT_FALSE(r.ok()) << url;
        EXPECT_EQ(r.body.find("playlist"), std::string::npos) << url;
    }
}

TEST(UrlEscape, EncodesAllButUnreservedBytes) {
    EXPECT_EQ(urlEscape("Rock & Roll/ä~x_y.z-1"), "Rock%20%26%20Roll%2F%C3%A4~x_y.z-1");
}

} // namespace
} // namespace tr::net

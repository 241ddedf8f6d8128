// The real program under a private session bus, read and driven by Debian's playerctl as the
// desktop's media keys and widgets would.

#include "audio/PlayerFixture.hpp"
#include "support/PlayerProcess.hpp"
#include "support/SessionBus.hpp"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace tr::test {
namespace {

namespace fs = std::filesystem;

#ifdef TR_PLAYER_PATH
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// Polls `command` until its output satisfies `done`, for up to 30 s.
std::string outputOnce(const std::string& command,
                       const std::function<bool(const std::string&)>& done) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text = output(command);
        if (done(text))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return text;
}

TEST(MprisProgram, PlayerctlReadsAndSkipsTheRealPlayer) {
    SessionBus bus;
    if (!bus.running() || std::system("command -v playerctl >/dev/null") != 0)
        GTEST_SKIP() << "dbus-daemon or playerctl is not installed";
    TempDir home;
    const fs::path music = home.path() / "music";
    fs::create_directories(music / "Mix");
    for (const std::string& file : {media().mp3, media().flac, media().midi})
        fs::copy_file(file, music / "Mix" / fs::path(file).filename());
    PlayerHome player =
        layOutPlayerHome(home.path(), TR_DATA_DIR, {music}, Json{{"FADE_DURATION_MS", 300}});

    RunningPlayer running(TR_PLAYER_PATH, home.path(), player.work,
                          PlayerOptions{{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}, {}, {}, {}});
    ASSERT_GT(running.pid(), 0);
    const std::string ctl =
        "DBUS_SESSION_BUS_ADDRESS='" + bus.address() + "' playerctl -p TarrowmereRadio ";
    const std::string metadata = outputOnce(ctl + "metadata", [](const std::string& text) {
        return text.find("/TarrowmereRadio/track/") != std::string::npos;
    });
    EXPECT_NE(metadata.find("xesam:album               Mix"), std::string::npos) << metadata;
    EXPECT_TRUE(metadata.find("Tone A") != std::string::npos ||
                metadata.find("Tone B") != std::string::npos ||
                metadata.find("Tune") != std::string::npos)
        << metadata;
    EXPECT_EQ(output(ctl + "status"), "Playing\n");

    const std::string first = output(ctl + "metadata mpris:trackid");
    ASSERT_FALSE(first.empty());
    output(ctl + "next");
    const std::string second = outputOnce(ctl + "metadata mpris:trackid",
                                          [&](const std::string& text) { return text != first; });
    EXPECT_NE(second, first);
    EXPECT_NE(second.find("/TarrowmereRadio/track/"), std::string::npos);

    running.signal(SIGTERM);
    EXPECT_EQ(running.waitForExit(std::chrono::seconds(20)), 0);
}
#endif

} // namespace
} // namespace tr::test

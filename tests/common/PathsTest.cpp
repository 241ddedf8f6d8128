#include "common/Paths.hpp"
#include "support/TempDir.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;

// Where the shipped defaults are looked for, nearest first; a folder counts only when it holds
// the default settings and the textures.
TEST(ShippedDefaults, TheNearestFolderThatHoldsThemWins) {
    test::TempDir root;
    const fs::path cwd = root.path() / "somewhere", bin = root.path() / "prefix" / "bin",
                   share = root.path() / "prefix" / "share" / "tarrowmere-radio",
                   builtIn = root.path() / "usr" / "share" / "tarrowmere-radio";
    auto holdDefaults = [&](const fs::path& folder) {
        root.write(fs::relative(folder / "MusicSettings.json", root.path()).string(), "{}");
        fs::create_directories(folder / "textures");
    };
    for (const fs::path& f : {cwd, bin})
        fs::create_directories(f);

    auto find = [&] { return shippedDefaultsFolder(cwd.string(), bin.string(), builtIn.string()); };
    EXPECT_EQ(find(), cwd.string()); // nothing anywhere: the working folder, as before
    holdDefaults(builtIn);
    EXPECT_EQ(find(), builtIn.string());
    holdDefaults(share);
    EXPECT_EQ(find(), share.string());
    root.write("prefix/bin/MusicSettings.json", "{}"); // settings without textures: not it
    EXPECT_EQ(find(), share.string());
    fs::create_directories(bin / "textures");
    EXPECT_EQ(find(), bin.string());
    holdDefaults(cwd);
    EXPECT_EQ(find(), cwd.string());
}

// The user's Music folder: the environment first, then user-dirs.dirs, then $HOME/Music; a
// music directory set to the home folder itself (how a user turns it off) is none.
TEST(Paths, MusicFolderFollowsTheUsersDirectories) {
    test::TempDir home;
    const std::string h = home.path().string();
    fs::create_directories(home.path() / ".config");
    struct Case {
        const char* env;      // XDG_MUSIC_DIR, or nullptr
        const char* userDirs; // the line in user-dirs.dirs, or nullptr
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, h + "/Music"},
        {nullptr, "XDG_MUSIC_DIR=\"$HOME/Musik\"", h + "/Musik"},
        {nullptr, "XDG_MUSIC_DIR=\"$HOME/\"", ""},
        {"/srv/songs", "XDG_MUSIC_DIR=\"$HOME/Musik\"", "/srv/songs"},
    };
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", h.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    for (const Case& c : cases) {
        if (c.env)
            ::setenv("XDG_MUSIC_DIR", c.env, 1);
        else
            ::unsetenv("XDG_MUSIC_DIR");
        std::ofstream(home.path() / ".config" / "user-dirs.dirs")
            << (c.userDirs ? c.userDirs : "") << "\n";
        EXPECT_EQ(musicFolder(), c.expected) << (c.userDirs ? c.userDirs : "(none)");
    }
    ::unsetenv("XDG_MUSIC_DIR");
    ::setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
} // namespace tr

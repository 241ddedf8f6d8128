#include "common/Paths.hpp"
#include "support/TempDir.hpp"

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

} // namespace
} // namespace tr

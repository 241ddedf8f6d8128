#include "common/JsonFile.hpp"
#include "support/TempDir.hpp"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tr {
namespace {

// A large file whose every part can be checked against its generation number.
Json generationFile(int generation) {
    Json songs = Json::array();
    for (int i = 0; i < 5000; ++i)
        songs.push_back({{"songPath", "/music/album " + std::to_string(i % 97) + "/track " +
                                          std::to_string(i) + ".mp3"},
                         {"playCount", generation * 7 + i}});
    return {{"generation", generation}, {"songs", songs}};
}

bool isWholeGeneration(const Json& j) {
    if (!j.is_object() || !j.contains("generation") || !j["songs"].is_array())
        return false;
    int generation = j["generation"].get<int>();
    const Json& songs = j["songs"];
    if (songs.size() != 5000)
        return false;
    for (size_t i = 0; i < songs.size(); ++i)
        if (songs[i]["playCount"].get<int>() != generation * 7 + static_cast<int>(i))
            return false;
    return true;
}

TEST(CrashSafety, KilledWriterLeavesTheOldOrTheNewFile) {
    test::TempDir dir;
    const std::string path = (dir.path() / "musicLibraryCache.json").string();
    ASSERT_TRUE(saveJsonFile(path, generationFile(0)));
    std::mt19937 rng(12345);
    for (int round = 0; round < 25; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int g = 1;; ++g)
                writeFileAtomic(path, dumpJson(generationFile(round * 1000 + g)));
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(1000, 20000)(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        JsonRead r = readJsonFile(path);
        ASSERT_TRUE(r.ok()) << "round " << round << ": " << r.error;
        ASSERT_TRUE(isWholeGeneration(r.value)) << "round " << round;
    }
    // The next save clears the temporaries the killed writer left behind.
    ASSERT_TRUE(saveJsonFile(path, generationFile(1)));
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

} // namespace
} // namespace tr

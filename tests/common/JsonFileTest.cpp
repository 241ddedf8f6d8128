#include "common/JsonFile.hpp"
#include "common/Log.hpp"
#include "common/Text.hpp"
#include "support/TempDir.hpp"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tr {
namespace {

TEST(JsonFile, WritesSortedKeysFourSpaceIndentNoTrailingNewline) {
    Json v = {{"b", 1}, {"FADE", 2}, {"a", Json::array({"x"})}};
    EXPECT_EQ(dumpJson(v),
              "{\n    \"FADE\": 2,\n    \"a\": [\n        \"x\"\n    ],\n    \"b\": 1\n}");
}

TEST(JsonFile, NumbersBecome32BitIntegersUnderEachPolicy) {
    using P = NumberPolicy;
    const std::optional<int32_t> none;
    struct Case {
        const char* text;
        std::optional<int32_t> reject, saturate, wrap;
    };
    const Case cases[] = {
        {"7", 7, 7, 7},
        {"-7.9", -7, -7, -7},
        {"2147483647", INT32_MAX, INT32_MAX, INT32_MAX},
        {"2147483648", none, INT32_MAX, INT32_MIN},
        {"-2147483649", none, INT32_MIN, INT32_MAX},
        {"4294967297", none, INT32_MAX, 1},
        {"18446744073709551615", none, INT32_MAX, -1},
        {"3e10", none, INT32_MAX, INT32_MAX},
        {"-3e10", none, INT32_MIN, INT32_MIN},
        {"true", none, none, none},
        {"\"5\"", none, none, none},
        {"null", none, none, none},
    };
    for (const Case& c : cases) {
        const Json v = Json::parse(c.text);
        EXPECT_EQ(jsonInt32(v, P::RejectOutOfRange), c.reject) << c.text;
        EXPECT_EQ(jsonInt32(v, P::Saturate), c.saturate) << c.text;
        EXPECT_EQ(jsonInt32(v, P::WrapIntegers), c.wrap) << c.text;
    }
}

TEST(JsonFile, InvalidUtf8NeverFailsASaveAndReadsBack) {
    test::TempDir dir;
    std::string path = (dir.path() / "f.json").string();
    std::string name = "Bj\xF6rk/J\xF3ga.mp3";
    ASSERT_TRUE(saveJsonFile(path, Json{{"path", name}, {std::string("k\xE9y"), 1}}));
    JsonRead r = readJsonFile(path);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(fromStoredText(r.value["path"].get<std::string>()), name);
    EXPECT_EQ(r.value[toStoredText("k\xE9y")], 1);
}

TEST(JsonFile, ReadStatusTellsMissingFromMalformed) {
    test::TempDir dir;
    EXPECT_EQ(readJsonFile((dir.path() / "none.json").string()).status, ReadStatus::CannotOpen);
    auto bad = dir.write("bad.json", "{\"a\": ");
    EXPECT_EQ(readJsonFile(bad.string()).status, ReadStatus::Malformed);
}

TEST(JsonFile, FailedWriteLeavesOldFileAndNoTemporary) {
    test::TempDir dir;
    auto target = dir.write("f.json", "old");
    EXPECT_FALSE(saveJsonFile((dir.path() / "missing-folder" / "f.json").string(), Json(1)));
    EXPECT_EQ(test::readFile(target), "old");
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

} // namespace
} // namespace tr

namespace tr {
namespace {

namespace fs = std::filesystem;

// What a stored file's reader takes: a regular file up to the limit; anything else is refused
// at once, without waiting on a FIFO or reading a device without end.
TEST(JsonFile, OnlyBoundedRegularFilesAreRead) {
    test::TempDir dir;
    const std::string fifo = (dir.path() / "fifo.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path zero = dir.path() / "zero.json";
    fs::create_symlink("/dev/zero", zero);
    const fs::path folder = dir.path() / "folder.json";
    fs::create_directory(folder);
    const fs::path big = dir.write("big.json", "[" + std::string(200, ' ') + "]");
    const fs::path linked = dir.path() / "linked.json";
    fs::create_symlink(dir.write("real.json", "[1]"), linked);

    const std::pair<std::string, ReadStatus> cases[] = {
        {fifo, ReadStatus::Refused},
        {zero.string(), ReadStatus::Refused},
        {folder.string(), ReadStatus::Refused},
        {big.string(), ReadStatus::Refused},
        {linked.string(), ReadStatus::Ok},
        {(dir.path() / "none.json").string(), ReadStatus::CannotOpen},
    };
    for (const auto& [path, status] : cases) {
        JsonRead read = readJsonFile(path, 100);
        EXPECT_EQ(read.status, status) << path << ": " << read.error;
        EXPECT_EQ(read.error.empty(), status == ReadStatus::Ok) << path;
    }
    EXPECT_EQ(readJsonFile(linked.string(), 100).value, Json::array({1}));
}

TEST(JsonFile, AnUnusableFileIsCopiedAsideAndNamed) {
    test::TempDir dir;
    const fs::path path = dir.write("f.json", "{broken");
    std::vector<std::string> lines;
    setLogSink([&](bool, std::string_view line) { lines.emplace_back(line); });
    reportUnreadableFile("Some file", path.string(), "not JSON");
    const fs::path fifo = dir.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    reportUnreadableFile("Some file", fifo.string(), "not a regular file");
    setLogSink({});
    EXPECT_EQ(test::readFile(path.string() + ".unreadable"), "{broken");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Some file " + path.string() +
                            " cannot be read (not JSON); a copy is kept as " + path.string() +
                            ".unreadable");
    EXPECT_EQ(lines[1], "Some file " + fifo.string() + " cannot be read (not a regular file)");
    EXPECT_FALSE(fs::exists(fifo.string() + ".unreadable"));
}

} // namespace
} // namespace tr

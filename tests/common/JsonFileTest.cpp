#include "common/JsonFile.hpp"
#include "common/Text.hpp"
#include "support/TempDir.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace tr {
namespace {

TEST(JsonFile, WritesSortedKeysFourSpaceIndentNoTrailingNewline) {
    Json v = {{"b", 1}, {"FADE", 2}, {"a", Json::array({"x"})}};
    EXPECT_EQ(dumpJson(v),
              "{\n    \"FADE\": 2,\n    \"a\": [\n        \"x\"\n    ],\n    \"b\": 1\n}");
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

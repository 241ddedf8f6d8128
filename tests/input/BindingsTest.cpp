// The bindings file hotkeyConfig.json: what each stored value reads as, what loading keeps when
// a file cannot be used, and what saving writes.

#include "input/Bindings.hpp"
#include "input/InputFixture.hpp"
#include "input/Lifecycle.hpp"

#include <nlohmann/json.hpp>

namespace tr::test {
namespace {

// One stored binding with `field` replaced by the JSON text `value` (or left out when empty).
std::string oneBinding(const std::string& field, const std::string& value) {
    Json b = {{"vkKey", 78},
              {"ctrl", true},
              {"alt", true},
              {"shift", false},
              {"gameControllerButton", 2},
              {"gameControllerTrigger", -1}};
    if (value.empty())
        b.erase(field);
    else
        b[field] = Json::parse(value);
    return Json::array({b}).dump();
}

using BindingsFile = InputFixture;

TEST_F(BindingsFile, WithoutAFileThirtyUnboundRecordsAreKeptAndSaved) {
    loadHotkeyBindingsWithFallback(app);
    ASSERT_EQ(app.input.bindings.size(), 30u);
    for (const HotkeyBinding& b : app.input.bindings)
        EXPECT_EQ(b, HotkeyBinding{});
    EXPECT_EQ(errors.size(), 2u); // neither the data folder's file nor the shipped one
    EXPECT_EQ(errors[0],
              "Unable to open file for reading: " + (data() / "hotkeyConfig.json").string());
    ASSERT_TRUE(saveHotkeyBindings(app, (data() / "hotkeyConfig.json").string()));
    const Json saved = Json::parse(readFile(data() / "hotkeyConfig.json"));
    ASSERT_EQ(saved.size(), 30u);
    EXPECT_EQ(saved[0].dump(), R"({"alt":false,"ctrl":false,"gameControllerButton":-1,)"
                               R"("gameControllerTrigger":-1,"shift":false,"vkKey":0})");
    EXPECT_NE(readFile(data() / "hotkeyConfig.json").find("\n    {\n        \"alt\""),
              std::string::npos); // four-space indent, keys in order
}

TEST_F(BindingsFile, EachStoredValueReadsByTheFileRules) {
    struct Case {
        const char* field;
        const char* value; // JSON text; "" leaves the key out
        bool reads;
        HotkeyBinding expected; // when it reads
        const char* error;      // part of the reason, when it does not
    };
    const HotkeyBinding ctrlAltN{78, true, true, false, 2, -1};
    const Case cases[] = {
        {"vkKey", "78", true, ctrlAltN, ""},
        {"vkKey", "65.0", true, {65, true, true, false, 2, -1}, ""},
        {"vkKey", "65.9", true, {65, true, true, false, 2, -1}, ""}, // truncated
        {"vkKey", "true", true, {1, true, true, false, 2, -1}, ""},
        {"vkKey", "300", true, {0, true, true, false, 2, -1}, ""}, // no such key
        {"vkKey", "-5", true, {0, true, true, false, 2, -1}, ""},
        {"vkKey", "1e300", true, {0, true, true, false, 2, -1}, ""},
        {"vkKey", "\"N\"", false, {}, "type must be number, but is string"},
        {"vkKey", "null", false, {}, "type must be number, but is null"},
        {"vkKey", "", false, {}, "vkKey"},
        {"ctrl", "1", false, {}, "type must be boolean, but is number"},
        {"shift", "", false, {}, "shift"},
        {"gameControllerButton", "\"A\"", false, {}, "type must be number, but is string"},
        {"gameControllerButton", "99999999999", true, {78, true, true, false, -1, -1}, ""},
        {"gameControllerTrigger", "5", true, {78, true, true, false, 2, 5}, ""},
        {"gameControllerTrigger", "", false, {}, "gameControllerTrigger"},
    };
    for (const Case& c : cases) {
        const std::string text = oneBinding(c.field, c.value);
        std::vector<HotkeyBinding> list(3);
        std::string error;
        EXPECT_EQ(parseHotkeyBindings(text, list, error), c.reads) << text;
        if (c.reads) {
            ASSERT_EQ(list.size(), 1u) << text;
            EXPECT_EQ(list[0], c.expected) << text;
        } else {
            EXPECT_EQ(list.size(), 3u) << text; // untouched
            EXPECT_NE(error.find(c.error), std::string::npos) << text << ": " << error;
        }
    }
    std::vector<HotkeyBinding> list(3);
    std::string error;
    EXPECT_TRUE(parseHotkeyBindings("null", list, error));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(parseHotkeyBindings("{}", list, error));
    EXPECT_FALSE(parseHotkeyBindings("[1]", list, error));
    EXPECT_FALSE(parseHotkeyBindings("[{\"vkKey\": 3", list, error));
}

TEST_F(BindingsFile, AShortFileGivesAShortListWhoseMissingActionsAreUnbound) {
    Json five = Json::array();
    for (int i = 0; i < 5; ++i)
        five.push_back({{"vkKey", 0x70 + i},
                        {"ctrl", false},
                        {"alt", false},
                        {"shift", i == 2},
                        {"gameControllerButton", i},
                        {"gameControllerTrigger", -1}});
    dir.write("data/hotkeyConfig.json", five.dump());
    loadHotkeyBindingsWithFallback(app);
    ASSERT_EQ(app.input.bindings.size(), 5u);
    EXPECT_EQ(bindingOf(app, 2), (HotkeyBinding{0x72, false, false, true, 2, -1}));
    EXPECT_EQ(bindingOf(app, 7), HotkeyBinding{});
    EXPECT_EQ(bindingOf(app, -1), HotkeyBinding{});
    ASSERT_TRUE(saveHotkeyBindings(app, (dir.path() / "again.json").string()));
    EXPECT_EQ(readFile(dir.path() / "again.json"), formatHotkeyBindings(app.input.bindings));
    EXPECT_EQ(Json::parse(readFile(dir.path() / "again.json")), five);
}

TEST_F(BindingsFile, TheShippedCopyStandsInOnlyForADataFolderWithoutOne) {
    dir.write("hotkeyConfig.json", oneBinding("vkKey", "65")); // the working directory's
    loadHotkeyBindingsWithFallback(app);
    ASSERT_EQ(app.input.bindings.size(), 1u);
    EXPECT_EQ(app.input.bindings[0].vkKey, 65);

    dir.write("data/hotkeyConfig.json", oneBinding("vkKey", "78"));
    loadHotkeyBindingsWithFallback(app);
    EXPECT_EQ(app.input.bindings[0].vkKey, 78);
}

TEST_F(BindingsFile, AFileThatCannotBeReadKeepsTheListAndIsCopiedAside) {
    dir.write("data/hotkeyConfig.json", oneBinding("vkKey", "78"));
    loadHotkeyBindingsWithFallback(app);
    const std::vector<HotkeyBinding> before = app.input.bindings;
    dir.write("hotkeyConfig.json", oneBinding("vkKey", "65")); // never read in its place
    for (const std::string& broken :
         {std::string("[{\"vkKey\": 3"), oneBinding("ctrl", "1"), std::string("{}")}) {
        errors.clear();
        app.input.reportedUnreadable.clear(); // as in a new run
        const std::filesystem::path path = dir.write("data/hotkeyConfig.json", broken);
        loadHotkeyBindingsWithFallback(app);
        loadHotkeyBindingsWithFallback(app); // start-up reads twice: said once
        EXPECT_EQ(app.input.bindings, before) << broken;
        EXPECT_EQ(readFile(path.string() + ".unreadable"), broken);
        ASSERT_EQ(errors.size(), 1u) << broken;
        EXPECT_NE(errors[0].find(path.string() + " cannot be read ("), std::string::npos)
            << errors[0];
        EXPECT_NE(errors[0].find("a copy is kept as " + path.string() + ".unreadable"),
                  std::string::npos)
            << errors[0];
    }
}

TEST_F(BindingsFile, AShippedCopyThatCannotBeReadIsSaidOnceAndNeverWritten) {
    const std::filesystem::path shipped = dir.write("hotkeyConfig.json", "[{\"vkKey\"");
    loadHotkeyBindingsWithFallback(app);
    loadHotkeyBindingsWithFallback(app);
    EXPECT_EQ(app.input.bindings.size(), 30u);
    EXPECT_FALSE(std::filesystem::exists(shipped.string() + ".unreadable"));
    std::vector<std::string> said;
    for (const std::string& line : errors)
        if (line.find(shipped.string() + " cannot be read") != std::string::npos)
            said.push_back(line);
    EXPECT_EQ(said.size(), 1u);
}

TEST_F(BindingsFile, ASaveThatCannotBeWrittenSaysSo) {
    const std::string path = (dir.path() / "no such folder" / "hotkeyConfig.json").string();
    EXPECT_FALSE(saveHotkeyBindings(app, path));
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to open file for writing: " + path});
}

} // namespace
} // namespace tr::test

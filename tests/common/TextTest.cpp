#include "common/Text.hpp"

#include <gtest/gtest.h>

namespace tr {
namespace {

TEST(StoredText, RoundTripsAnyBytes) {
    const std::string cases[] = {
        "plain ascii",
        "Caf\xC3\xA9 \xE2\x99\xA5 \xF0\x9F\x8E\xB5", // valid UTF-8 stays as it is
        "Caf\xE9 latin-1",                           // a lone high byte
        "\xFF\xFE\x80",                              // nothing but invalid bytes
        "\xC3",                                      // truncated sequence at the end
        "\xED\xA0\x80 surrogate",                    // encoded surrogate is invalid
        "\xC0\xAF overlong",
    };
    for (const auto& bytes : cases) {
        std::string stored = toStoredText(bytes);
        EXPECT_TRUE(isValidUtf8(stored)) << bytes;
        EXPECT_EQ(fromStoredText(stored), bytes) << bytes;
        if (isValidUtf8(bytes)) {
            EXPECT_EQ(stored, bytes);
        }
    }
}

TEST(StoredText, EscapeDoesNotTouchOtherPlaneSixteenText) {
    // U+10FF7F and U+100000 are not escapes and must survive the reader.
    const std::string text = "\xF4\x8F\xBD\xBF \xF4\x80\x80\x80";
    EXPECT_EQ(fromStoredText(text), text);
}

TEST(StoredText, DisplayReplacesInvalidBytes) {
    EXPECT_EQ(toDisplayText("a\xE9z"), "a\xEF\xBF\xBDz");
}

} // namespace
} // namespace tr

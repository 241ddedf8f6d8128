#include "platform/net/IcyDemuxer.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tr::net {
namespace {

TEST(MetaInterval, AcceptsOnlyPositiveDecimalNumbers) {
    const std::pair<const char*, std::size_t> cases[] = {
        {"16000", 16000},
        {" 8192", 8192},
        {"8192 \r\n", 8192},
        {"1", 1},
        {"0", 0},
        {"-8192", 0},
        {"abc", 0},
        {"12abc", 0},
        {"", 0},
        {"0x100", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseMetaInterval(text).value_or(0), expected) << '"' << text << '"';
}

// Every split of the same wire bytes gives the same audio and the same metadata blocks.
TEST(IcyDemuxer, ResultDoesNotDependOnHowTheBytesArrive) {
    const std::string block = "StreamTitle='A - B';";
    std::string padded = block;
    padded.resize(32, '\0');
    // 5 audio bytes, block of 2x16, 5 audio, empty block, 5 audio, block, 2 audio
    const std::string wire = "abcde" + std::string(1, '\2') + padded + "fghij" +
                             std::string(1, '\0') + "klmno" + std::string(1, '\2') + padded + "pq";
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, wire.size()}) {
        std::string audio;
        std::vector<std::string> metas;
        IcyDemuxer demux(
            5,
            [&](const char* d, std::size_t n) {
                audio.append(d, n);
                return true;
            },
            [&](std::string t) { metas.push_back(std::move(t)); });
        for (std::size_t at = 0; at < wire.size(); at += piece)
            ASSERT_TRUE(demux.feed(wire.data() + at, std::min(piece, wire.size() - at)));
        EXPECT_EQ(audio, "abcdefghijklmnopq") << piece;
        EXPECT_EQ(metas, (std::vector<std::string>{block, block})) << piece;
    }
}

TEST(IcyText, ShowsLegacyBytesAsWindows1252) {
    EXPECT_EQ(icyTextToUtf8("StreamTitle='Caf\xC3\xA9';"), "StreamTitle='Caf\xC3\xA9';");
    EXPECT_EQ(icyTextToUtf8("Caf\xE9 \x80 \x81"), "Caf\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBD");
}

} // namespace
} // namespace tr::net

// The real player, started as a user starts it, against stored files in every state a user's
// machine can leave them in: a message box open when the desktop ends the session, a FIFO or a
// link to a device in place of a file, a kill at any moment. Nothing stored may be lost.

#include "audio/PlayerFixture.hpp"
#include "common/JsonFile.hpp"
#include "engine/Fixtures.hpp"
#include "support/PlayerProcess.hpp"
#include "support/TempDir.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tr::test {
namespace {

#ifdef TR_PLAYER_PATH

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every file the player reads from its data folder and writes back.
const char* const kStoredFiles[] = {
    "MusicSettings.json",
    "config.json",
    "musicLibraryCache.json",
    "favorite.json",
    "MusicLibraryPlayCount.json",
    "Music_Player_Stats.json",
    "Song History.json",
    "Custom_Stations.json",
    "InternetStations.json",
    "RecentStations.json",
    "colors.json",
    "MusicEQ.json",
    "AudiobookEQ.json",
};

// A user's set-up: the working folder with the shipped defaults, a music folder of one album
// and a data folder that a first run of the player has filled (with a favourite and a play).
class UserFolders {
public:
    UserFolders() {
        fs::create_directories(work_ / "Music");
        fs::create_directories(work_ / "Soundfonts");
        fs::create_symlink(kTimSoundfont, work_ / "Soundfonts" / "TimGM6mb.sf2");
        for (const char* name :
             {"MusicSettings.json", "hotkeyConfig.json", "InternetStations.json"})
            fs::copy_file(fs::path(TR_DATA_DIR) / name, work_ / name);
        fs::create_directories(music() / "Album");
        for (const std::string& file : {media().midi, media().module, media().mp3})
            fs::copy_file(file, music() / "Album" / fs::path(file).filename());

        fs::create_directories(data());
        // No internet station: the player never leaves this machine.
        saveJsonFile(file("InternetStations.json"), nullptr);
        Json settings = readJsonFile((work_ / "MusicSettings.json").string()).value;
        settings["directoryPaths"] = Json::array({music().string()});
        settings["versionCheck"] = false;
        settings["FADE_DURATION_MS"] = 200;
        saveJsonFile(file("MusicSettings.json"), settings);
        const std::string midi = (music() / "Album" / fs::path(media().midi).filename()).string();
        saveJsonFile(file("favorite.json"), Json{{"favorites", Json::array({{{"favoriteCount", 3},
                                                                             {"plistIndex", 0},
                                                                             {"songIndex", 0},
                                                                             {"songPath", midi},
                                                                             {"songType", 1}}})}});
    }

    // One whole run: start-up until a line holding `marker` is written, `during`, SIGTERM.
    // The exit code.
    int run(std::chrono::milliseconds during, const std::string& marker = kStationsStep) {
        RunningPlayer player(TR_PLAYER_PATH, home_.path(), work_, withOutput({}));
        if (!waitForOutput(marker, 20s))
            ADD_FAILURE() << "start-up did not write \"" << marker << "\"";
        std::this_thread::sleep_for(during);
        player.signal(SIGTERM);
        return player.waitForExit(20s);
    }
    // The first run, terminated once start-up has reached its last step (it finds no history).
    int firstRun() { return run(300ms, "Song History.json for reading."); }

    // The custom stations are read late in start-up (a line either way, once the file exists).
    static constexpr const char* kStationsStep = "Custom stations";

    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit) const {
        const auto until = Clock::now() + limit;
        do {
            if (!linesWith(output(), text).empty() || !linesWith(errors(), text).empty())
                return true;
            std::this_thread::sleep_for(10ms);
        } while (Clock::now() < until);
        return false;
    }

    PlayerOptions withOutput(PlayerOptions options) const {
        options.output = home_.path() / "out.txt";
        options.errors = home_.path() / "err.txt";
        return options;
    }
    fs::path output() const { return home_.path() / "out.txt"; }
    fs::path errors() const { return home_.path() / "err.txt"; }
    fs::path data() const { return home_.path() / "Documents" / "Tarrowmere Radio v1.1"; }
    fs::path music() const { return home_.path() / "music"; }
    const fs::path& home() const { return home_.path(); }
    const fs::path& work() const { return work_; }
    std::string file(const char* name) const { return (data() / name).string(); }

    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const char* name : kStoredFiles)
            files[name] = readFile(data() / name);
        return files;
    }

private:
    TempDir home_;
    fs::path work_ = home_.path() / "work";
};

// The user's data that no run may empty: the favourite, the play counts, the registered folder,
// the library cache, the song history.
void expectUserDataKept(const UserFolders& user, const std::string& when) {
    for (const char* name : kStoredFiles) {
        if (!fs::exists(user.data() / name))
            continue;
        JsonRead read = readJsonFile(user.file(name));
        EXPECT_TRUE(read.ok()) << when << ": " << name << ": " << read.error;
    }
    EXPECT_EQ(readJsonFile(user.file("favorite.json")).value["favorites"].size(), 1u) << when;
    EXPECT_GE(readJsonFile(user.file("MusicLibraryPlayCount.json")).value.size(), 3u) << when;
    EXPECT_EQ(readJsonFile(user.file("MusicSettings.json")).value["directoryPaths"].size(), 1u)
        << when;
    EXPECT_EQ(readJsonFile(user.file("musicLibraryCache.json")).value["playlists"].size(), 1u)
        << when;
    EXPECT_GE(readJsonFile(user.file("Song History.json")).value["songs"].size(), 1u) << when;
}

class ProgramStoredFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(TR_PLAYER_PATH))
            GTEST_SKIP() << "the program is not built";
        // The first run fills the data folder.
        ASSERT_EQ(user.firstRun(), 0);
        ASSERT_TRUE(fs::exists(user.data() / "Song History.json"));
        expectUserDataKept(user, "after the first run");
    }
    UserFolders user;
};

TEST_F(ProgramStoredFiles, TerminationDuringTheStartUpBoxLeavesEveryFileAsItWas) {
    const auto before = user.snapshot();
    PlayerOptions noAudio;
    noAudio.environment = {{"SDL_AUDIODRIVER", "none"}}; // no driver at all
    PlayerOptions options = user.withOutput(noAudio);
    RunningPlayer player(TR_PLAYER_PATH, user.home(), user.work(), options);
    ASSERT_TRUE(waitForLine(user.errors(), "Error: Failed to initialize audio library!", 20s));
    player.signal(SIGTERM);
    EXPECT_EQ(player.waitForExit(20s), 0);
    const auto after = user.snapshot();
    for (const auto& [name, text] : before) {
        if (name == "Music_Player_Stats.json")
            continue; // counts the launch
        EXPECT_EQ(after.at(name), text) << name;
    }
    EXPECT_TRUE(linesWith(user.output(), "Custom stations loaded").empty()) << "start-up went on";
}

TEST_F(ProgramStoredFiles, AMissingMusicFolderKeepsFavoritesAndPlayCounts) {
    // The drive that held the music is unplugged, and the cache is gone.
    fs::rename(user.music(), user.home() / "unplugged");
    fs::remove(user.data() / "musicLibraryCache.json");
    const auto before = user.snapshot();
    ASSERT_EQ(user.run(200ms), 0);
    const auto after = user.snapshot();
    EXPECT_EQ(after.at("favorite.json"), before.at("favorite.json"));
    EXPECT_EQ(after.at("MusicLibraryPlayCount.json"), before.at("MusicLibraryPlayCount.json"));
    EXPECT_EQ(after.at("Song History.json"), before.at("Song History.json"));
}

// Two registered folders, the second on a drive that is not mounted for a run: the counts and
// favourites of its songs outlive that run and apply again once the folder is back.
TEST_F(ProgramStoredFiles, AMissingOneOfTwoFoldersKeepsItsSongsCountsAndFavorites) {
    const fs::path second = user.home() / "second drive";
    const std::string song = (second / "Other" / "second.mid").string();
    Json settings = readJsonFile(user.file("MusicSettings.json")).value;
    settings["directoryPaths"].push_back(second.string());
    ASSERT_TRUE(saveJsonFile(user.file("MusicSettings.json"), settings));
    Json counts = readJsonFile(user.file("MusicLibraryPlayCount.json")).value;
    counts.push_back(
        {{"originalName", "second.mid"}, {"playCount", 7}, {"songName", "second.mid"}});
    ASSERT_TRUE(saveJsonFile(user.file("MusicLibraryPlayCount.json"), counts));
    Json favorites = readJsonFile(user.file("favorite.json")).value;
    favorites["favorites"].push_back({{"favoriteCount", 5},
                                      {"plistIndex", 1},
                                      {"songIndex", 0},
                                      {"songPath", song},
                                      {"songType", 1}});
    ASSERT_TRUE(saveJsonFile(user.file("favorite.json"), favorites));
    fs::remove(user.data() / "musicLibraryCache.json"); // start-up scans with the drive away

    auto countOf = [&](const std::string& name) {
        const Json stored = readJsonFile(user.file("MusicLibraryPlayCount.json")).value;
        for (const Json& entry : stored)
            if (entry.value("originalName", "") == name)
                return entry.value("playCount", -1);
        return -1;
    };
    auto favoriteCountOf = [&](const std::string& path) {
        const Json stored = readJsonFile(user.file("favorite.json")).value;
        for (const Json& entry : stored["favorites"])
            if (entry.value("songPath", "") == path)
                return entry.value("favoriteCount", -1);
        return -1;
    };

    ASSERT_EQ(user.run(300ms), 0);
    EXPECT_EQ(linesWith(user.errors(), "Music folder not found").size(), 1u);
    EXPECT_EQ(linesWith(user.errors(), second.string()).size(), 1u);
    EXPECT_EQ(countOf("second.mid"), 7);
    EXPECT_EQ(favoriteCountOf(song), 5);

    // The drive is back: the songs are scanned and take their counts and favourites again.
    fs::create_directories(second / "Other");
    fs::copy_file(media().midi, song);
    ASSERT_EQ(user.run(300ms), 0);
    EXPECT_GE(countOf("second.mid"), 7);
    EXPECT_EQ(favoriteCountOf(song), 5);
    EXPECT_EQ(readJsonFile(user.file("musicLibraryCache.json")).value["playlists"].size(), 2u);
}

// Kills the player at random moments, half of them while it saves at exit: every stored file
// still parses and none has lost the user's data. TR_KILL_ROUNDS sets the number of kills.
TEST_F(ProgramStoredFiles, KilledAtAnyMomentLosesNothing) {
    int rounds = 40;
    if (const char* env = std::getenv("TR_KILL_ROUNDS"))
        rounds = std::max(2, std::atoi(env));
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < rounds; ++round) {
        const bool duringExit = round % 2 == 1;
        RunningPlayer player(TR_PLAYER_PATH, user.home(), user.work(), user.withOutput({}));
        if (duringExit) {
            ASSERT_TRUE(user.waitForOutput(UserFolders::kStationsStep, 20s));
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
            player.signal(SIGTERM);
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
        } else {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 900)(random)));
        }
        player.signal(SIGKILL);
        player.waitForExit(20s);
        expectUserDataKept(user, "round " + std::to_string(round));
        if (HasFailure())
            return;
    }
}

// SIGTERM at a random moment of start-up: the player ends start-up and exits normally.
TEST_F(ProgramStoredFiles, TerminationAtAnyMomentOfStartUpExitsNormally) {
    std::mt19937 random(std::random_device{}());
    Clock::duration slowest{};
    for (int round = 0; round < 12; ++round) {
        RunningPlayer player(TR_PLAYER_PATH, user.home(), user.work(), user.withOutput({}));
        ASSERT_TRUE(waitForHandler(player.pid(), SIGTERM, 20s));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
        player.signal(SIGTERM);
        const auto sent = Clock::now();
        EXPECT_EQ(player.waitForExit(20s), 0) << "round " << round;
        slowest = std::max(slowest, Clock::now() - sent);
        expectUserDataKept(user, "round " + std::to_string(round));
    }
    RecordProperty("slowestExitMs",
                   int(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
}

// A FIFO or a link to /dev/zero in place of each stored file: start-up goes on, one line names
// the file, and SIGTERM takes the normal exit.
struct OddFile {
    const char* name;
    bool fifo; // else a link to /dev/zero
};

void PrintTo(const OddFile& odd, std::ostream* out) {
    *out << odd.name << (odd.fifo ? " as a FIFO" : " as a link to /dev/zero");
}

class ProgramOddStoredFile : public ::testing::TestWithParam<OddFile> {};

TEST_P(ProgramOddStoredFile, IsRefusedWithOneLineAndNothingWaits) {
    if (!fs::exists(TR_PLAYER_PATH))
        GTEST_SKIP() << "the program is not built";
    UserFolders user;
    ASSERT_EQ(user.firstRun(), 0);
    const OddFile odd = GetParam();
    const std::string path = user.file(odd.name);
    fs::remove(path);
    if (odd.fifo)
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    else
        fs::create_symlink("/dev/zero", path);

    RunningPlayer player(TR_PLAYER_PATH, user.home(), user.work(), user.withOutput({}));
    // colors.json is looked at only at exit.
    const bool atStart = std::string(odd.name) != "colors.json";
    if (atStart) {
        EXPECT_TRUE(waitForLine(user.errors(), path, 20s));
    }
    ASSERT_TRUE(user.waitForOutput(UserFolders::kStationsStep, 20s)) << "start-up stopped";
    player.signal(SIGTERM);
    EXPECT_EQ(player.waitForExit(20s), 0);
    const auto lines = linesWith(user.errors(), path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("not a regular file"), std::string::npos) << lines[0];
}

std::vector<OddFile> oddFiles() {
    std::vector<OddFile> cases;
    for (const char* name : kStoredFiles)
        for (bool fifo : {true, false})
            cases.push_back({name, fifo});
    return cases;
}

std::string oddFileName(const ::testing::TestParamInfo<OddFile>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name + (info.param.fifo ? "_Fifo" : "_LinkToDevZero");
}

INSTANTIATE_TEST_SUITE_P(EveryStoredFile, ProgramOddStoredFile, ::testing::ValuesIn(oddFiles()),
                         oddFileName);

// Hostile content in place of each stored file. Whatever the bytes, start-up goes on in its
// normal time and the normal exit follows; a file the player cannot use is named in one line,
// and the user's bytes survive: in the file itself, or in the copy kept beside it.
enum class Hostile {
    Empty,
    CutMidValue,
    InvalidUtf8,
    WrongTypes,
    HugeExponent,
    TwoToThe64,
    ByteOrderMark,
    DuplicateKeys,
    DeepNesting,
    Huge,
    Folder,
};

const char* hostileName(Hostile h) {
    switch (h) {
    case Hostile::Empty:
        return "Empty";
    case Hostile::CutMidValue:
        return "CutMidValue";
    case Hostile::InvalidUtf8:
        return "InvalidUtf8";
    case Hostile::WrongTypes:
        return "WrongTypes";
    case Hostile::HugeExponent:
        return "HugeExponent";
    case Hostile::TwoToThe64:
        return "TwoToThe64";
    case Hostile::ByteOrderMark:
        return "ByteOrderMark";
    case Hostile::DuplicateKeys:
        return "DuplicateKeys";
    case Hostile::DeepNesting:
        return "DeepNesting";
    case Hostile::Huge:
        return "Huge";
    case Hostile::Folder:
        return "Folder";
    }
    return "";
}

// Replaces the first number that follows a key with `value`, or appends a member holding it.
std::string withFirstNumber(const std::string& text, const std::string& value) {
    for (std::size_t at = text.find(": "); at != std::string::npos; at = text.find(": ", at + 1)) {
        std::size_t start = at + 2;
        std::size_t end = start;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                     text[end] == '-' || text[end] == '.'))
            ++end;
        if (end > start)
            return text.substr(0, start) + value + text.substr(end);
    }
    return "{\"n\": " + value + "}";
}

// The stored text with every number written as a string and every string as a number.
std::string withWrongTypes(const std::string& text) {
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) {
            // A value string (after ": ") becomes 7; keys stay.
            if (!inString && i >= 2 && text.compare(i - 2, 2, ": ") == 0) {
                std::size_t end = i + 1;
                while (end < text.size() && !(text[end] == '"' && text[end - 1] != '\\'))
                    ++end;
                out += "7";
                i = end;
                continue;
            }
            inString = !inString;
            out += c;
        } else if (!inString && (std::isdigit(static_cast<unsigned char>(c)) || c == '-') &&
                   i >= 2 && text.compare(i - 2, 2, ": ") == 0) {
            std::size_t end = i;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                         text[end] == '-' || text[end] == '.' || text[end] == 'e'))
                ++end;
            out += "\"" + text.substr(i, end - i) + "\"";
            i = end - 1;
        } else {
            out += c;
        }
    }
    return out == text ? std::string("{\"a\": [1], \"b\": {\"c\": \"d\"}}") : out;
}

// The first object of the text with its first member written twice, the second time with
// another value.
std::string withDuplicateKey(const std::string& text) {
    const std::size_t open = text.find('{');
    const std::size_t keyStart = text.find('"', open);
    if (open == std::string::npos || keyStart == std::string::npos)
        return "{\"a\": 1, \"a\": \"two\"}";
    const std::size_t keyEnd = text.find('"', keyStart + 1);
    const std::string key = text.substr(keyStart, keyEnd - keyStart + 1);
    return text.substr(0, open + 1) + key + ": [\"other\"], " + text.substr(open + 1);
}

std::string hostileContent(Hostile h, const std::string& good) {
    switch (h) {
    case Hostile::Empty:
        return "";
    case Hostile::CutMidValue:
        return good.substr(0, good.size() / 2);
    case Hostile::InvalidUtf8: {
        const std::size_t quote = good.find(": \"");
        return quote == std::string::npos
                   ? "[\"\xC3\x28\xFF\"]"
                   : good.substr(0, quote + 3) + "\xC3\x28\xFF\xFE" + good.substr(quote + 3);
    }
    case Hostile::WrongTypes:
        return withWrongTypes(good);
    case Hostile::HugeExponent:
        return withFirstNumber(good, "1e400");
    case Hostile::TwoToThe64:
        return withFirstNumber(good, "18446744073709551616");
    case Hostile::ByteOrderMark:
        return "\xEF\xBB\xBF" + good;
    case Hostile::DuplicateKeys:
        return withDuplicateKey(good);
    case Hostile::DeepNesting:
        return std::string(100000, '[') + std::string(100000, ']');
    case Hostile::Huge:
        return "{\"x\": \"" + std::string(200u << 20, 'a') + "\"}";
    case Hostile::Folder:
        return {};
    }
    return {};
}

struct HostileFile {
    const char* name;
    Hostile kind;
};

void PrintTo(const HostileFile& h, std::ostream* out) {
    *out << h.name << " " << hostileName(h.kind);
}

class ProgramHostileStoredFile : public ::testing::TestWithParam<HostileFile> {};

TEST_P(ProgramHostileStoredFile, StartsSaysOneLineAndKeepsTheUsersBytes) {
    if (!fs::exists(TR_PLAYER_PATH))
        GTEST_SKIP() << "the program is not built";
    UserFolders user;
    ASSERT_EQ(user.firstRun(), 0);
    const HostileFile h = GetParam();
    // "work/" names a shipped default of the working folder, read when the data folder has
    // no file of that name; the player never writes there.
    const std::string name = h.name;
    const bool shipped = name.starts_with("work/");
    const std::string path = shipped ? (user.work() / name.substr(5)).string() : user.file(h.name);
    if (shipped)
        fs::remove(user.data() / name.substr(5));
    const std::string good = readFile(path);
    std::string bytes;
    fs::remove(path);
    if (h.kind == Hostile::Folder) {
        fs::create_directory(path);
    } else {
        bytes = hostileContent(h.kind, good);
        std::ofstream(path, std::ios::binary) << bytes;
    }
    fs::resize_file(user.errors(), 0);

    const auto started = Clock::now();
    RunningPlayer player(TR_PLAYER_PATH, user.home(), user.work(), user.withOutput({}));
    ASSERT_TRUE(user.waitForOutput(UserFolders::kStationsStep, 30s)) << "start-up stopped";
    const double startSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    player.signal(SIGTERM);
    EXPECT_EQ(player.waitForExit(30s), 0) << readFile(user.errors());
    RecordProperty("start_seconds", std::to_string(startSeconds));

    const auto lines = linesWith(user.errors(), path);
    if (h.kind == Hostile::Folder) {
        // Refused when read; a save at exit cannot replace a folder and says so too.
        EXPECT_LE(lines.size(), 2u);
        EXPECT_TRUE(fs::is_directory(path)) << "the folder in its place was replaced";
        return;
    }
    EXPECT_LE(lines.size(), 1u) << (lines.empty() ? "" : lines[0] + "\n" + lines.back());
    const std::string after = readFile(path);
    if (shipped) {
        EXPECT_EQ(after, bytes) << "a shipped default was written";
        return;
    }
    const std::string kept = readFile(path + ".unreadable");
    if (after == bytes || kept == bytes)
        return; // left as it was, or copied aside before anything replaced it
    // Otherwise the player took the file as it stood and may have written it back: then it
    // must have said nothing against it, and what it wrote must be readable.
    EXPECT_TRUE(lines.empty()) << "refused, but neither kept nor copied aside: " << lines[0];
    EXPECT_TRUE(readJsonFile(path).ok()) << "rewritten to something unreadable";
}

std::vector<HostileFile> hostileFiles() {
    std::vector<HostileFile> cases;
    for (const char* name : kStoredFiles)
        for (int k = 0; k <= static_cast<int>(Hostile::Folder); ++k)
            cases.push_back({name, static_cast<Hostile>(k)});
    for (const char* name :
         {"work/MusicSettings.json", "work/InternetStations.json", "work/hotkeyConfig.json"})
        for (int k = 0; k < static_cast<int>(Hostile::Folder); ++k)
            cases.push_back({name, static_cast<Hostile>(k)});
    return cases;
}

std::string hostileFileName(const ::testing::TestParamInfo<HostileFile>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name + "_" + hostileName(info.param.kind);
}

INSTANTIATE_TEST_SUITE_P(EveryStoredFile, ProgramHostileStoredFile,
                         ::testing::ValuesIn(hostileFiles()), hostileFileName);

#endif

} // namespace
} // namespace tr::test

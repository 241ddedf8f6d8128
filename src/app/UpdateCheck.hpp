#pragma once
// The update check: asks the maker's web server for the newest published version and compares
// it with this program's own. Blocking: run it on a worker, never on the user-interface thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

struct App;

inline constexpr const char* kCurrentVersion = "1.1";

// Where the check asks, and for how long. A setting of the App, so tests point it elsewhere.
struct UpdateSource {
    // The version file; the check appends "?nocache=" and the current time.
    std::string versionUrl = "https://www.tarrowmere.example/Downloads/version.txt";
    std::chrono::milliseconds timeout{10000};
};

// The numbers of a dotted version ("1.10" gives 1, 10) after trimming white space; nothing for
// any other text (at least one dot, digits only, at most nine digits a number).
std::optional<std::vector<uint32_t>> parseVersion(std::string_view text);

// True when `published` is a version number that orders after kCurrentVersion, number by
// number (missing numbers count as 0, so "1.1.0" is not newer).
bool isNewerVersion(std::string_view published);

// One GET of the version file with "Cache-Control: no-cache". True when a 200 answer holds a
// newer version; `latest` then receives it, trimmed. Failures write one line on standard error
// and give false.
bool checkForUpdate(const UpdateSource& source, std::string& latest);

// Runs checkForUpdate with the App's source on one of the App's workers, then `done` on the
// user-interface thread with the newer version, or nothing. `done` must check itself that what
// it updates still exists. Call from the user-interface thread.
void runUpdateCheck(App& app, std::function<void(std::optional<std::string> newer)> done);

} // namespace tr

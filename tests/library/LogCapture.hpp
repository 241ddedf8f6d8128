#pragma once
// Captures the diagnostic lines written while it lives.

#include "common/Log.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tr::test {

struct LogLine {
    bool isError;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

class LogCapture {
public:
    LogCapture() {
        setLogSink([this](bool isError, std::string_view line) {
            lines.push_back({isError, std::string(line)});
        });
    }
    ~LogCapture() { setLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool has(bool isError, const std::string& text) const {
        return std::find(lines.begin(), lines.end(), LogLine{isError, text}) != lines.end();
    }
    // True when some line of the stream starts with `prefix`.
    bool hasPrefix(bool isError, const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(), [&](const LogLine& l) {
            return l.isError == isError && l.text.rfind(prefix, 0) == 0;
        });
    }

    std::vector<LogLine> lines;
};

} // namespace tr::test

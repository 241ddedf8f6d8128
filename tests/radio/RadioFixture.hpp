#pragma once
// An application object on a temporary data folder whose directory client talks to a fake
// directory on 127.0.0.1, and a capture of the diagnostic lines.

#include "app/App.hpp"
#include "common/Log.hpp"
#include "platform/ui/UiService.hpp"
#include "support/FakeDirectory.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace tr::test {

class LogLines {
public:
    LogLines() {
        setLogSink([this](bool isError, std::string_view line) {
            std::lock_guard lock(mutex_);
            (isError ? err_ : out_).emplace_back(line);
        });
    }
    ~LogLines() { setLogSink({}); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> errors() const {
        std::lock_guard lock(mutex_);
        return err_;
    }
    std::vector<std::string> output() const {
        std::lock_guard lock(mutex_);
        return out_;
    }
    int errorsStartingWith(const std::string& prefix) const {
        auto lines = errors();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](auto& l) { return l.rfind(prefix, 0) == 0; }));
    }
    void clear() {
        std::lock_guard lock(mutex_);
        err_.clear();
        out_.clear();
    }

private:
    mutable std::mutex mutex_; // protects both lists
    std::vector<std::string> err_;
    std::vector<std::string> out_;
};

class RadioTest : public testing::Test {
protected:
    RadioTest() {
        app.paths.dataFolder = data.str();
        app.radio.directoryMirrors = {directory.baseUrl()};
        app.radio.requestTimeout = std::chrono::milliseconds(5000);
    }

    TempDir data;
    RecordingUi ui;
    App app{ui, data.str(), 7u};
    FakeDirectory directory;
    LogLines log;
};

} // namespace tr::test

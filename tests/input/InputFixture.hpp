#pragma once
// An application on a temporary data folder and working directory, with a recording key service
// and the diagnostics it writes.

#include "app/App.hpp"
#include "common/Log.hpp"
#include "platform/keys/Keys.hpp"
#include "platform/ui/UiService.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tr::test {

class InputFixture : public ::testing::Test {
protected:
    InputFixture() {
        std::filesystem::create_directories(data());
        app.paths.dataFolder = data().string();
        app.input.keys = &keys;
        setLogSink([this](bool err, std::string_view line) {
            (err ? errors : output).emplace_back(line);
        });
    }
    ~InputFixture() override { setLogSink({}); }

    std::filesystem::path data() const { return dir.path() / "data"; }
    std::filesystem::path work() const { return dir.path(); }

    TempDir dir;
    RecordingUi ui;
    App app{ui, dir.str(), 7u};
    RecordingKeys keys;
    std::vector<std::string> errors, output;
};

} // namespace tr::test

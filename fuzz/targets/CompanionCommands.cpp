// The companion game's command lines: any bytes in commands.txt, run against a player with an
// empty library and no audio, are carried out or ignored without a fault.

#include "FuzzSupport.hpp"
#include "app/App.hpp"
#include "companion/CommandFile.hpp"
#include "platform/ui/UiService.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    const auto folder = tr::fuzz::scratchFolder();
    tr::RecordingUi ui;
    tr::App app(ui, folder.string(), 1u);
    app.paths.dataFolder = folder.string();
    app.paths.tarrowmerePath = folder.string();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        tr::executeCommandLine(app, text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return 0;
}

// The settings reader: any text is read or refused without a fault, and settings that were read
// are written back to a text that reads to the same settings.

#include "FuzzSupport.hpp"
#include "app/Settings.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    const std::string text(reinterpret_cast<const char*>(data), size);
    tr::MusicSettings settings;
    std::string error;
    if (!tr::parseMusicSettings(text, settings, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const std::string stored = tr::formatMusicSettings(settings);
    tr::MusicSettings again;
    FUZZ_CHECK(tr::parseMusicSettings(stored, again, error));
    FUZZ_CHECK(tr::formatMusicSettings(again) == stored);
    return 0;
}

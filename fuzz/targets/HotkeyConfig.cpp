// The bindings reader: any text is read or refused without a fault, every key read is a
// virtual-key code (0 to 255), and bindings that were read are written back to a text that
// reads to the same bindings.

#include "FuzzSupport.hpp"
#include "input/Bindings.hpp"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tr::fuzz::quietDiagnostics();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<tr::HotkeyBinding> list(3);
    const std::vector<tr::HotkeyBinding> before = list;
    std::string error;
    if (!tr::parseHotkeyBindings(text, list, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(list == before);
        return 0;
    }
    for (const tr::HotkeyBinding& b : list)
        FUZZ_CHECK(b.vkKey >= 0 && b.vkKey <= 255);
    const std::string stored = tr::formatHotkeyBindings(list);
    std::vector<tr::HotkeyBinding> again;
    FUZZ_CHECK(tr::parseHotkeyBindings(stored, again, error));
    FUZZ_CHECK(again == list);
    FUZZ_CHECK(tr::formatHotkeyBindings(again) == stored);
    return 0;
}

#include "engine/FileBytes.hpp"

#include <cstdio>
#include <memory>

namespace tr::engine {

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path, std::size_t limit) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        std::size_t n = std::fread(buffer, 1, sizeof buffer, f.get());
        if (n == 0)
            break;
        if (bytes.size() + n > limit)
            return std::nullopt;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (std::ferror(f.get()))
        return std::nullopt;
    return bytes;
}

} // namespace tr::engine

#pragma once
// Reading a whole (small) file into memory, for the decoders that parse from memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tr::engine {

// Empty optional when the file cannot be opened or is larger than `limit` bytes.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path, std::size_t limit);

} // namespace tr::engine

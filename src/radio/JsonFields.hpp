#pragma once
// Typed reads of single JSON values for this folder's readers.

#include "common/JsonFile.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tr::radio {

// Any JSON number or boolean that fits 32 bits (a fraction is truncated).
inline bool readInt32(const Json& value, int& out) {
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1 : 0;
        return true;
    }
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int>::max()))
            return false;
        out = static_cast<int>(v);
        return true;
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(v);
        return true;
    }
    if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()))
            return false;
        out = static_cast<int>(v);
        return true;
    }
    return false;
}

} // namespace tr::radio

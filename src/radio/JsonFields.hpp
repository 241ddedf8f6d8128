#pragma once
// Typed reads of single JSON values for this folder's readers.

#include "common/JsonFile.hpp"
#include "common/Text.hpp"
#include "radio/RadioTypes.hpp"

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

// The fields a directory answer and RecentStations.json share: the four texts and the two
// counts, each optional. `clickCountKey` is "clickcount" in a directory answer and "clickCount"
// in the stored file; stored texts come back from their escaped form. False when a present key
// holds a value of the wrong type.
inline bool readDirectoryFields(const Json& object, DirectoryStation& s, const char* clickCountKey,
                                bool storedText) {
    for (auto [key, field] : {std::pair{"name", &s.name}, std::pair{"url", &s.url},
                              std::pair{"country", &s.country}, std::pair{"state", &s.state}}) {
        auto it = object.find(key);
        if (it == object.end())
            continue;
        if (!it->is_string())
            return false;
        const auto& text = it->get_ref<const std::string&>();
        *field = storedText ? fromStoredText(text) : text;
    }
    for (auto [key, field] :
         {std::pair{clickCountKey, &s.clickCount}, std::pair{"votes", &s.votes}}) {
        auto it = object.find(key);
        if (it != object.end() && !readInt32(*it, *field))
            return false;
    }
    return true;
}

} // namespace tr::radio

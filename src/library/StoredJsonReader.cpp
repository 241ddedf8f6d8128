#include "library/StoredJsonReader.hpp"

#include <cmath>
#include <cstring>
#include <limits>

namespace tr {

const char* jsonTypeName(simdjson::ondemand::json_type type) {
    using simdjson::ondemand::json_type;
    switch (type) {
    case json_type::object:
        return "object";
    case json_type::array:
        return "array";
    case json_type::string:
        return "string";
    case json_type::number:
        return "number";
    case json_type::boolean:
        return "boolean";
    case json_type::null:
        return "null";
    }
    return "value";
}

int32_t readStoredInt(simdjson::ondemand::value value, const char* field) {
    using simdjson::ondemand::json_type;
    const json_type type = value.type();
    if (type == json_type::boolean)
        return value.get_bool() ? 1 : 0;
    if (type != json_type::number)
        throw StoredValueError{std::string("\"") + field + "\" must be a number, but is " +
                               jsonTypeName(type)};
    int64_t integer = 0;
    if (value.get_int64().get(integer) == simdjson::SUCCESS)
        return static_cast<int32_t>(integer);
    // A fraction, an exponent or an integer beyond 64 bits.
    double number = value.get_double();
    if (std::isnan(number))
        return 0;
    number = std::trunc(number);
    if (number >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (number <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(number);
}

void checkJsonValue(simdjson::ondemand::value value) {
    using simdjson::ondemand::json_type;
    switch (value.type()) {
    case json_type::object:
        for (simdjson::ondemand::field member : value.get_object()) {
            (void)member.unescaped_key().value();
            checkJsonValue(member.value());
        }
        break;
    case json_type::array:
        for (simdjson::ondemand::value element : value.get_array())
            checkJsonValue(element);
        break;
    case json_type::string:
        (void)value.get_string().value();
        break;
    case json_type::number:
        (void)value.get_double().value();
        break;
    case json_type::boolean:
        (void)value.get_bool().value();
        break;
    case json_type::null:
        if (!value.is_null())
            throw simdjson::simdjson_error(simdjson::N_ATOM_ERROR);
        break;
    }
}

PaddedJson::PaddedJson(std::string_view text, std::size_t capacity) {
    if (capacity >= text.size() + simdjson::SIMDJSON_PADDING) {
        view_ = simdjson::padded_string_view(text.data(), text.size(), capacity);
    } else {
        copy_ = simdjson::padded_string(text);
        view_ = copy_;
    }
}

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0)
        text.remove_prefix(3);
    return text;
}

bool atEnd(simdjson::ondemand::document& document) {
    return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

std::string describeJsonError(simdjson::error_code code, const char* begin, const char* at) {
    std::string message = simdjson::error_message(code);
    if (at && at >= begin)
        message += " at byte " + std::to_string(at - begin);
    return message;
}

} // namespace tr

#include "library/StoredJsonReader.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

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

std::string_view readJsonText(simdjson::ondemand::value value) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                              token.back() == '\t'))
        token.remove_suffix(1);
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        const std::string_view inner = token.substr(1, token.size() - 2);
        if (inner.find('\\') == std::string_view::npos)
            return inner;
    }
    return value.get_string();
}

void checkJsonValue(simdjson::ondemand::value value, int depth) {
    using simdjson::ondemand::json_type;
    if (depth > kMaxJsonDepth)
        throw simdjson::simdjson_error(simdjson::DEPTH_ERROR);
    switch (value.type()) {
    case json_type::object:
        for (simdjson::ondemand::field member : value.get_object()) {
            (void)member.unescaped_key().value();
            checkJsonValue(member.value(), depth + 1);
        }
        break;
    case json_type::array:
        for (simdjson::ondemand::value element : value.get_array())
            checkJsonValue(element, depth + 1);
        break;
    case json_type::string:
        (void)readJsonText(value);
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
    const std::string_view json = withoutByteOrderMark(text);
    const std::size_t skipped = std::size_t(json.data() - text.data());
    const std::size_t room = capacity > skipped ? capacity - skipped : 0;
    if (room >= json.size() + simdjson::SIMDJSON_PADDING) {
        view_ = simdjson::padded_string_view(json.data(), json.size(), room);
    } else {
        copy_ = simdjson::padded_string(json);
        view_ = copy_;
    }
}

MappedJsonFile::MappedJsonFile(const std::string& path) {
    StoredFile file = openStoredFile(path);
    status_ = file.status;
    error_ = file.error;
    fd_ = file.fd;
    if (fd_ < 0 || file.size == 0)
        return;
    size_ = file.size;
    // Anonymous zero pages for the whole span, the file mapped over its start: the bytes past
    // the file's end read as zeros, never as a fault.
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    span_ = (size_ + simdjson::SIMDJSON_PADDING + page - 1) / page * page;
    void* area = ::mmap(nullptr, span_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* map = area == MAP_FAILED
                    ? MAP_FAILED
                    : ::mmap(area, size_, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd_, 0);
    if (map == MAP_FAILED) {
        status_ = ReadStatus::Refused;
        error_ = std::strerror(errno);
        if (area != MAP_FAILED)
            ::munmap(area, span_);
        span_ = size_ = 0;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    data_ = static_cast<const char*>(map);
    ::madvise(map, size_, MADV_SEQUENTIAL);
}

MappedJsonFile::~MappedJsonFile() {
    if (data_)
        ::munmap(const_cast<char*>(data_), span_);
    if (fd_ >= 0)
        ::close(fd_);
}

void MappedJsonFile::release(void* context, std::size_t from, std::size_t to) {
    auto* self = static_cast<MappedJsonFile*>(context);
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t start = (from + page - 1) / page * page;
    const std::size_t end = std::min(to, self->size_) / page * page;
    if (self->data_ && end > start)
        ::madvise(const_cast<char*>(self->data_) + start, end - start, MADV_DONTNEED);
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

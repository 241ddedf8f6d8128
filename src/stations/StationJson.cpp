#include "stations/StationJson.hpp"

#include "common/JsonFile.hpp"
#include "common/Text.hpp"

#include <cmath>
#include <limits>

namespace tr {
namespace {

bool fail(std::string& error, const char* key, const char* what) {
    error = std::string("\"") + key + "\" " + what;
    return false;
}

bool readText(const Json& object, const char* key, std::string& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_string())
        return fail(error, key, "is not a string");
    out = fromStoredText(it->get_ref<const std::string&>());
    return true;
}

bool readInt(const Json& object, const char* key, int& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end())
        return true;
    if (it->is_boolean()) {
        out = it->get<bool>() ? 1 : 0;
        return true;
    }
    if (!it->is_number())
        return fail(error, key, "is not a number");
    const auto n = jsonInt32(*it, NumberPolicy::RejectOutOfRange);
    if (!n)
        return fail(error, key, "is out of range");
    out = *n;
    return true;
}

bool readBool(const Json& object, const char* key, bool& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_boolean())
        return fail(error, key, "is not a boolean");
    out = it->get<bool>();
    return true;
}

bool readTags(const Json& object, std::vector<std::string>& out, std::string& error) {
    auto it = object.find("tags");
    if (it == object.end())
        return true;
    if (!it->is_array()) {
        error = "\"tags\" is not an array";
        return false;
    }
    std::vector<std::string> tags;
    for (const Json& tag : *it) {
        if (!tag.is_string()) {
            error = "\"tags\" holds a value that is not a string";
            return false;
        }
        tags.push_back(fromStoredText(tag.get_ref<const std::string&>()));
    }
    out = std::move(tags);
    return true;
}

} // namespace

Json internetStationToJson(const InternetStation& s) {
    Json tags = Json::array();
    for (const std::string& tag : s.tags)
        tags.push_back(tag);
    return Json{{"clickCount", s.clickCount},
                {"country", s.country},
                {"favorite", s.favorite},
                {"favoriteCount", s.favoriteCount},
                {"isIncluded", s.isIncluded},
                {"isValid", s.isValid},
                {"name", s.name},
                {"state", s.state},
                {"tags", std::move(tags)},
                {"url", s.url},
                {"votes", s.votes}};
}

bool internetStationFromJson(const Json& object, StationJsonRules rules, InternetStation& out,
                             std::string& error) {
    if (!object.is_object()) {
        error = "a station is not an object";
        return false;
    }
    if (rules == StationJsonRules::CustomStationsFile) {
        for (const char* key : {"name", "url"}) {
            if (!object.contains(key)) {
                error = std::string("a station lacks \"") + key + "\"";
                return false;
            }
        }
    }
    InternetStation s;
    if (!readText(object, "name", s.name, error) || !readText(object, "url", s.url, error) ||
        !readInt(object, "favorite", s.favorite, error) ||
        !readInt(object, "favoriteCount", s.favoriteCount, error))
        return false;
    bool longForm = rules == StationJsonRules::CustomStationsFile || object.contains("country") ||
                    object.contains("tags");
    if (longForm) {
        if (!readText(object, "country", s.country, error) ||
            !readText(object, "state", s.state, error) || !readTags(object, s.tags, error) ||
            !readInt(object, "clickCount", s.clickCount, error) ||
            !readInt(object, "votes", s.votes, error) ||
            !readBool(object, "isValid", s.isValid, error) ||
            !readBool(object, "isIncluded", s.isIncluded, error))
            return false;
    }
    out = std::move(s);
    return true;
}

} // namespace tr

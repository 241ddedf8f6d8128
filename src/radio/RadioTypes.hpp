#pragma once
// The two station records of the internet radio: a station as the radio directory describes it,
// and a station of the user's own internet station list.

#include <string>
#include <vector>

namespace tr {

// One result of a radio directory search.
struct DirectoryStation {
    std::string name;
    std::string url;
    std::string country;
    std::string state;
    int clickCount = 0;
    int votes = 0;
    std::vector<std::string> tags;

    bool operator==(const DirectoryStation&) const = default;
};

// One entry of the user's internet station list (and of a custom station's own stations).
struct InternetStation {
    std::string name;
    std::string url; // already resolved from a playlist address where one was given
    std::string country;
    std::string state;
    std::vector<std::string> tags;
    int favorite = 0;      // 1 for a favourite
    int favoriteCount = 0; // weight in the internet-radio rotation; negative leaves it out
    int clickCount = 0;    // directory figures at the time the station was added
    int votes = 0;
    // A custom station draws only its stations with both flags set. Only the loaders set them.
    bool isValid = true;
    bool isIncluded = true;

    bool operator==(const InternetStation&) const = default;
};

// A new list entry made from a directory result: the directory's fields, the rest as new.
inline InternetStation internetStationFrom(const DirectoryStation& d) {
    InternetStation s;
    s.name = d.name;
    s.url = d.url;
    s.country = d.country;
    s.state = d.state;
    s.tags = d.tags;
    s.clickCount = d.clickCount;
    s.votes = d.votes;
    return s;
}

} // namespace tr

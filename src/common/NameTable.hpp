#pragma once
// A set of names, each given a number (0, 1, 2, ... in order of insertion), for the passes that
// look up every song of the library by its file name. Open addressing in one flat array, the
// names in one buffer: a look-up costs about one cache miss for the slot and one for the name.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tr {

class NameTable {
public:
    static constexpr uint32_t npos = UINT32_MAX;

    explicit NameTable(std::size_t expected = 0);

    // The name's number, and whether it was added now.
    std::pair<uint32_t, bool> insert(std::string_view name);
    // The name's number, or npos.
    uint32_t find(std::string_view name) const;

    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    // The name given `number` (below size()).
    std::string_view nameOf(uint32_t number) const {
        return {names_.data() + spans_[number].first, spans_[number].second};
    }

private:
    struct Slot {
        uint64_t hash = 0;
        uint32_t number = npos;
    };
    void grow();

    std::vector<Slot> slots_;
    std::vector<std::pair<uint32_t, uint32_t>> spans_; // offset and length in names_
    std::string names_;
};

} // namespace tr

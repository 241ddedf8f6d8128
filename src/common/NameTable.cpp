#include "common/NameTable.hpp"

#include <functional>

namespace tr {
namespace {

uint64_t hashOf(std::string_view name) {
    return std::hash<std::string_view>()(name);
}

std::size_t capacityFor(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    return capacity;
}

} // namespace

NameTable::NameTable(std::size_t expected) : slots_(capacityFor(expected)) {
    spans_.reserve(expected);
}

std::pair<uint32_t, bool> NameTable::insert(std::string_view name) {
    if ((spans_.size() + 1) * 2 > slots_.size())
        grow();
    const uint64_t hash = hashOf(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.number == npos) {
            slot.hash = hash;
            slot.number = static_cast<uint32_t>(spans_.size());
            spans_.emplace_back(static_cast<uint32_t>(names_.size()),
                                static_cast<uint32_t>(name.size()));
            names_.append(name);
            return {slot.number, true};
        }
        if (slot.hash == hash && nameOf(slot.number) == name)
            return {slot.number, false};
    }
}

uint32_t NameTable::find(std::string_view name) const {
    const uint64_t hash = hashOf(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.number == npos)
            return npos;
        if (slot.hash == hash && nameOf(slot.number) == name)
            return slot.number;
    }
}

void NameTable::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.number == npos)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].number != npos)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

} // namespace tr

#include "common/Random.hpp"

namespace tr {

uint32_t SeedSource::next() {
    if (fixed_)
        return static_cast<uint32_t>((*fixed_)());
    static thread_local std::random_device device;
    return device();
}

} // namespace tr

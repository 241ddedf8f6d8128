#include "platform/net/ByteRing.hpp"

#include <algorithm>
#include <cstring>

namespace tr::net {

std::size_t ByteRing::write(const char* src, std::size_t n) {
    n = std::min(n, space());
    const std::size_t cap = data_.size();
    std::size_t tail = (head_ + size_) % cap;
    const std::size_t first = std::min(n, cap - tail);
    std::memcpy(data_.data() + tail, src, first);
    std::memcpy(data_.data(), src + first, n - first);
    size_ += n;
    return n;
}

std::size_t ByteRing::read(char* dst, std::size_t n) {
    n = std::min(n, size_);
    const std::size_t cap = data_.size();
    const std::size_t first = std::min(n, cap - head_);
    std::memcpy(dst, data_.data() + head_, first);
    std::memcpy(dst + first, data_.data(), n - first);
    head_ = (head_ + n) % cap;
    size_ -= n;
    return n;
}

} // namespace tr::net

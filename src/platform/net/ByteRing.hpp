#pragma once
// A fixed-size circular byte buffer. Not thread-safe: the owner guards it.

#include <cstddef>
#include <vector>

namespace tr::net {

class ByteRing {
public:
    explicit ByteRing(std::size_t capacity) : data_(capacity) {}

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return data_.size(); }
    std::size_t space() const { return data_.size() - size_; }

    // Each copies as much as fits / as much as is there and returns the count.
    std::size_t write(const char* src, std::size_t n);
    std::size_t read(char* dst, std::size_t n);

private:
    std::vector<char> data_;
    std::size_t head_ = 0; // next byte to read
    std::size_t size_ = 0;
};

} // namespace tr::net

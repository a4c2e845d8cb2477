/*
 * MemoryStream keeps its bytes in a std::string. A read copies from the position and stops at the
 * end, a write grows the string as needed, and SetSize resizes it.
 */
#include "ftp/stream.h"

#include <algorithm>
#include <cstring>

namespace corvane::ftp {

std::size_t MemoryStream::Read(void* buffer, std::size_t size) {
    if (position_ >= Size()) return 0;
    // With 10 bytes at position 7, a read of 5 copies 3.
    const auto count = std::min<std::size_t>(size, static_cast<std::size_t>(Size() - position_));
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += static_cast<std::int64_t>(count);
    return count;
}

void MemoryStream::Write(const void* buffer, std::size_t size) {
    const auto end = static_cast<std::size_t>(position_) + size;
    // Writing 3 bytes at position 12 of 10 bytes grows the string to 15, and bytes 10 and 11
    // become zero.
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, buffer, size);
    position_ = static_cast<std::int64_t>(end);
}

void MemoryStream::SetSize(std::int64_t size) {
    // A negative size empties the stream.
    bytes_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
}

}  // namespace corvane::ftp

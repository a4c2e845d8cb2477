#pragma once
// Bounded whole-file read: for files whose useful content has a known upper
// size, so that a huge foreign file is never pulled into memory whole.
//
// Thread-safe: may be called from any thread.

#include <cstddef>
#include <optional>
#include <string>

namespace corvane::platform {

// At most `maxBytes` bytes from the start of the file, or nothing when it
// cannot be opened or read. A file shorter than the bound is returned whole.
std::optional<std::string> ReadFilePrefix(const std::string& path, std::size_t maxBytes);

}  // namespace corvane::platform

#pragma once
// Free space of a file system. Any thread.

#include <cstdint>

namespace corvane::platform {

// The bytes an unprivileged writer may still use on the file system of the
// open file `fd`; -1 when unknown (no descriptor, or the system cannot say).
std::int64_t FreeSpaceOf(int fd);

}  // namespace corvane::platform

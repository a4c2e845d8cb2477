/*
 * Reports the usable free bytes on the file system of an open descriptor, or -1.
 */
#include "platform/free_space.h"

#include <sys/statvfs.h>

namespace corvane::platform {

std::int64_t FreeSpaceOf(int fd) {
    if (fd < 0) return -1;
    struct statvfs facts {};
    if (fstatvfs(fd, &facts) != 0) return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    return static_cast<std::int64_t>(facts.f_bavail) * static_cast<std::int64_t>(facts.f_frsize);
}

}  // namespace corvane::platform

/*
 * Reads a file's start in chunks of at most 64 KiB until maxBytes are held or the end is reached.
 * An interrupted read is retried, while any other read error closes the descriptor and yields
 * nothing.
 */
#include "file_prefix.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::platform {

std::optional<std::string> ReadFilePrefix(const std::string& path, std::size_t maxBytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buf[65536];
    while (data.size() < maxBytes) {
        // For example, with maxBytes 100000 the first read asks for 65536 bytes and the second for
        // 34464. With maxBytes 0 no read is made, and an opened file gives an empty string.
        const std::size_t want = std::min(sizeof buf, maxBytes - data.size());
        const ssize_t n = read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return data;
}

}  // namespace corvane::platform

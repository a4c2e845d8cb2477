#include "platform/write_behind.h"

#include <cerrno>
#include <fcntl.h>

#include <algorithm>

namespace corvane::platform {

namespace {
// Windows start on a window boundary past the head, so a resumed upload's
// first window may be short.
std::int64_t FirstWindow(std::int64_t offset) {
    return std::max(offset - offset % WriteBehind::kWindow, WriteBehind::kStartAt);
}
}  // namespace

WriteBehind::WriteBehind(int fd, std::int64_t start)
    : fd_(fd), handedOver_(FirstWindow(start)), dropped_(FirstWindow(start)) {}

int WriteBehind::Written(std::int64_t end) {
    while (!off_ && end - handedOver_ >= kWindow) {
        // Starts the write-back of the finished window without waiting for it.
        if (sync_file_range(fd_, handedOver_, kWindow, SYNC_FILE_RANGE_WRITE) != 0) return Failed(errno);
        handedOver_ += kWindow;
        if (handedOver_ - dropped_ <= kWindow * kWindowsInFlight) continue;
        // The oldest window in flight: wait until it is on the disk, then let
        // its pages go.
        constexpr unsigned kWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        if (sync_file_range(fd_, dropped_, kWindow, kWait) != 0) return Failed(errno);
        posix_fadvise(fd_, dropped_, kWindow, POSIX_FADV_DONTNEED);
        dropped_ += kWindow;
    }
    return 0;
}

int WriteBehind::Failed(int error) {
    // Lost bytes fail the upload; a file that cannot be written behind (a
    // file system without the call, say) is simply written as before.
    if (error == EIO || error == ENOSPC || error == EDQUOT) return error;
    off_ = true;
    return 0;
}

}  // namespace corvane::platform

#pragma once
// Makes writes beyond a size fail as on a full disk, for one scope: the
// process's file size limit (RLIMIT_FSIZE) is lowered, and the signal that
// the system sends for a write past it is ignored, so the write fails with
// EFBIG instead. Works for root too, where permissions would not stop a write.

#include <csignal>
#include <sys/resource.h>

namespace corvane::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace corvane::testing

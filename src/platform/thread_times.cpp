#include "platform/thread_times.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace corvane::platform {

ThreadTimes CurrentThreadTimes() {
    ThreadTimes times;
    // The thread CPU clock is exact; the scheduler's own run time in
    // schedstat lags by up to a tick for a running thread.
    timespec cpu{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
        times.onCpu = std::chrono::seconds(cpu.tv_sec) + std::chrono::nanoseconds(cpu.tv_nsec);
    // "run time, run-queue delay, time slices", in nanoseconds. The delay is
    // added when the thread gets a CPU, so a running reader sees all of it.
    const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return times;
    char text[128];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return times;
    text[n] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    if (end == text) return times;
    const char* delay = end;
    const unsigned long long waited = std::strtoull(delay, &end, 10);
    if (end != delay) times.waitingForCpu = std::chrono::nanoseconds(static_cast<long long>(waited));
    return times;
}

}  // namespace corvane::platform

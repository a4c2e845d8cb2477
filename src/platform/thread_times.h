#pragma once
// Where the calling thread's time went: on a CPU, or runnable but waiting
// for one. A stretch of wall time minus both is time the thread slept
// (blocked on a lock, say), which tells a lock wait apart from a thread the
// system simply did not run on a busy machine.
//
// Thread-safe: each call describes the thread that makes it.

#include <chrono>

namespace corvane::platform {

struct ThreadTimes {
    std::chrono::nanoseconds onCpu{0};
    // Runnable but not running (the scheduler's run-queue delay); zero
    // where the system does not keep it.
    std::chrono::nanoseconds waitingForCpu{0};
};

ThreadTimes CurrentThreadTimes();

}  // namespace corvane::platform

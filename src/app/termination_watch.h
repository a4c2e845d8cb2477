#pragma once
// Ends the Qt event loop of the main thread when SIGTERM, SIGINT or SIGHUP arrives.
//
// Threads: construct and destroy on the main thread, which owns the Qt
// application object, after platform::BlockTerminationSignals ran there
// before any other thread started. A thread of the watch's own waits for
// the signals; the destructor wakes and joins it when no signal came.

#include <atomic>
#include <thread>

namespace corvane::app {

class TerminationWatch {
public:
    TerminationWatch();
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

private:
    std::atomic<bool> signalled_{false};
    std::thread thread_;
};

}  // namespace corvane::app

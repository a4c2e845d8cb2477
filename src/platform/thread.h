#pragma once
// Operating-system threads with a chosen stack size. The engine runs one
// thread per client, so its threads take a small stack (kSmallStack) instead
// of the system's default of several megabytes.
//
// A Thread object is owned by one thread: Start, Join and Detach are not
// synchronised with each other.

#include <cstddef>
#include <functional>

namespace corvane::platform {

inline constexpr std::size_t kSmallStack = 256 * 1024;

class Thread {
public:
    Thread() = default;
    ~Thread();  // joins a thread that was started and neither joined nor detached
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `body` on a new thread. False (and nothing started) when the
    // system refuses a thread or this object already holds one.
    bool Start(std::function<void()> body, std::size_t stackSize = kSmallStack);

    // Waits for the thread to end. Does nothing when no thread is held.
    void Join();

    // Lets the thread run on its own; it frees itself when it returns.
    void Detach();

    bool Joinable() const { return started_; }

    // True when the caller is the thread this object started.
    bool IsCurrent() const;

private:
    unsigned long handle_ = 0;
    bool started_ = false;
};

// Starts `body` on a thread that frees itself when it returns.
bool StartDetachedThread(std::function<void()> body, std::size_t stackSize = kSmallStack);

}  // namespace corvane::platform

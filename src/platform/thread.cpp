/*
 * Wraps pthread creation for Thread and StartDetachedThread. Spawn moves the body to the heap,
 * applies the stack size and hands ownership to RunBody on the new thread. Thread keeps the handle
 * and a started_ flag; Join and Detach clear the flag, so the destructor joins only a thread still
 * held.
 */
#include "platform/thread.h"

#include <memory>
#include <pthread.h>

namespace corvane::platform {
namespace {

void* RunBody(void* argument) {
    // Takes ownership of the body Spawn allocated, so it is deleted once the body returns.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

bool Spawn(std::function<void()> body, std::size_t stackSize, pthread_t& handle) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A stack size of 0 keeps the system's default.
    if (stackSize > 0) pthread_attr_setstacksize(&attributes, stackSize);
    auto* argument = new std::function<void()>(std::move(body));
    const int result = pthread_create(&handle, &attributes, &RunBody, argument);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        // The thread never started, so nothing else will free the body.
        delete argument;
        return false;
    }
    return true;
}

}  // namespace

Thread::~Thread() { Join(); }

bool Thread::Start(std::function<void()> body, std::size_t stackSize) {
    // Refuses a second start rather than overwrite a handle still held.
    if (started_) return false;
    pthread_t handle;
    if (!Spawn(std::move(body), stackSize, handle)) return false;
    handle_ = handle;
    started_ = true;
    return true;
}

void Thread::Join() {
    if (!started_) return;
    pthread_join(static_cast<pthread_t>(handle_), nullptr);
    started_ = false;
}

void Thread::Detach() {
    if (!started_) return;
    pthread_detach(static_cast<pthread_t>(handle_));
    started_ = false;
}

// started_ is tested first, so a joined or detached object never compares its stale handle.
bool Thread::IsCurrent() const { return started_ && pthread_equal(pthread_self(), static_cast<pthread_t>(handle_)); }

bool StartDetachedThread(std::function<void()> body, std::size_t stackSize) {
    pthread_t handle;
    if (!Spawn(std::move(body), stackSize, handle)) return false;
    pthread_detach(handle);
    return true;
}

}  // namespace corvane::platform

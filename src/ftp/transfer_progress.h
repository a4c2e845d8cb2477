#pragma once
// How far one session's file transfer has come, for the connection pages.
//
// Threads: the transfer's thread adds to `bytes` per chunk (relaxed: a
// reader needs a recent figure, not an ordering) and clears `running` at
// the end; the session thread starts a transfer; any thread reads, never
// blocking the transfer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace corvane::ftp {

struct TransferProgress {
    std::atomic<bool> running{false};
    std::atomic<bool> receive{false};          // an upload
    std::atomic<std::int64_t> bytes{0};        // moved so far
    std::atomic<std::int64_t> startedAtNs{0};  // steady clock

    void Begin(bool upload) {
        bytes.store(0, std::memory_order_relaxed);
        receive.store(upload, std::memory_order_relaxed);
        startedAtNs.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        running.store(true, std::memory_order_release);
    }
    void Add(std::int64_t count) { bytes.fetch_add(count, std::memory_order_relaxed); }
    void End() { running.store(false, std::memory_order_release); }
};

// A transfer as the pages show it.
struct TransferInfo {
    bool running = false;
    bool upload = false;
    std::string path;  // as the client named it, from the root
    std::int64_t bytes = 0;
    std::chrono::milliseconds elapsed{0};
};

}  // namespace corvane::ftp

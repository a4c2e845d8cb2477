#pragma once
// An FTP service stand-in for the start-up and shutdown tests: it listens
// nowhere (port 0 becomes 40021) and reports what the program asked of it.
// The test must link the session library.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "session/ftp_service.h"

namespace corvane::testing {

// What the program did with its FTP service; shared with the test thread.
struct ServiceProbe {
    std::mutex mutex;
    std::condition_variable changed;
    bool created = false;
    bool started = false;
    bool destroyed = false;
    bool ended = false;  // set by the test when the run has returned
    int startPort = -1;
    int startMaxConnections = -1;
    std::string greeting;
    std::optional<std::string> failWith;  // Start throws FtpStartError with this text
    // Files whose presence is noted when the service is destroyed, to check
    // that nothing is written while sessions may still run.
    std::vector<std::string> watchFiles;
    std::vector<std::string> presentAtDestroy;

    // Waits (bounded) until the service was started or the run ended.
    bool WaitStarted() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(15), [this] { return started || ended; }) && started;
    }
};

class FakeService final : public session::FtpService {
public:
    explicit FakeService(ServiceProbe& probe) : probe_(probe) {
        std::lock_guard<std::mutex> lock(probe_.mutex);
        probe_.created = true;
    }
    ~FakeService() override {
        std::lock_guard<std::mutex> lock(probe_.mutex);
        probe_.destroyed = true;
        for (const std::string& file : probe_.watchFiles) {
            if (std::filesystem::exists(file)) probe_.presentAtDestroy.push_back(file);
        }
        probe_.changed.notify_all();
    }
    void Start(int port, int maxConnections) override {
        std::lock_guard<std::mutex> lock(probe_.mutex);
        probe_.startPort = port;
        probe_.startMaxConnections = maxConnections;
        if (probe_.failWith) throw session::FtpStartError(*probe_.failWith);
        port_ = port == 0 ? 40021 : port;
        probe_.started = true;
        probe_.changed.notify_all();
    }
    void Reconfigure(int port, int maxConnections) override { Start(port, maxConnections); }
    void Stop() override { port_ = 0; }
    bool Active() const override { return port_ != 0; }
    int ListeningPort() const override { return port_; }
    void SetGreeting(const std::string& line) override {
        std::lock_guard<std::mutex> lock(probe_.mutex);
        probe_.greeting = line;
    }
    std::vector<session::ActiveConnectionRow> ActiveConnections(bool, bool) const override { return {}; }
    void Kick(const std::string&) override {}

private:
    ServiceProbe& probe_;
    int port_ = 0;
};

}  // namespace corvane::testing

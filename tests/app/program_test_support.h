#pragma once
// Helpers for the start-up and shutdown tests: the Qt application object, a
// scratch data folder with the desktop's folders moved into it, and an FTP
// service stand-in that reports what the program asked of it.

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

#include "session/ftp_service.h"

namespace corvane::app::testing {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A temporary folder holding the data folder ("data"), a folder tree to
// share ("srv") and the desktop's configuration (XDG_CONFIG_HOME, where the
// autostart entry lands), removed afterwards.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-app-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        std::filesystem::create_directories(Data());
        std::filesystem::create_directories(root_ + "/srv/Music");
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::string Data() const { return root_ + "/data"; }
    std::string DataFile(const std::string& name) const { return Data() + "/" + name; }
    std::string Srv(const std::string& rel) const { return root_ + "/srv" + rel; }

private:
    std::string root_;
};

// What the program did with its FTP service; shared with the test thread.
struct ServiceProbe {
    std::mutex mutex;
    std::condition_variable changed;
    bool created = false;
    bool started = false;
    bool destroyed = false;
    bool ended = false;  // RunProgram returned
    int startPort = -1;
    int startMaxConnections = -1;
    std::string greeting;
    std::optional<std::string> failWith;  // Start throws FtpStartError with this text
    std::string blockFileAtDestroy;       // the block file then, to check the order of shutdown
    std::string watchBlockFile;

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
        probe_.blockFileAtDestroy = std::filesystem::exists(probe_.watchBlockFile) ? "present" : "absent";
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

}  // namespace corvane::app::testing

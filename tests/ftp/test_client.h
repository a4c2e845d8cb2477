#pragma once
// A small FTP client for driving the engine over 127.0.0.1 byte by byte.
// Every wait is bounded.

#include <cstdint>
#include <string>

namespace corvane::ftp::testing {

// Connects to 127.0.0.1:`port`, from `fromIP` when given (another loopback
// address). -1 on failure.
int ConnectLoopback(std::uint16_t port, const std::string& fromIP = {});
// Reads until the peer closes or `timeoutMs` passes.
std::string ReadUntilClosed(int fd, int timeoutMs = 5000, bool* closed = nullptr);
void CloseFd(int fd);

// A listening socket on `ip` (port chosen by the system) for active mode.
struct TestListener {
    explicit TestListener(const std::string& ip = "127.0.0.1");
    ~TestListener();
    // The accepted connection, or -1 when none came within `timeoutMs`.
    int Accept(int timeoutMs = 5000);
    std::string PortArgument() const;  // "h1,h2,h3,h4,p1,p2"
    std::string ip;
    std::uint16_t port = 0;
    int fd = -1;
};

class TestClient {
public:
    TestClient() = default;
    explicit TestClient(std::uint16_t port) { Connect(port); }
    ~TestClient();

    bool Connect(std::uint16_t port, const std::string& fromIP = {});
    void SendRaw(const std::string& bytes);
    void Send(const std::string& line) { SendRaw(line + "\r\n"); }
    // One line without its CR LF; empty on timeout or close.
    std::string ReadLine(int timeoutMs = 5000);
    // A whole reply: its lines joined with "\n" (multi-line replies read to
    // their last line).
    std::string ReadReply(int timeoutMs = 5000);
    std::string Command(const std::string& line) {
        Send(line);
        return ReadReply();
    }
    void Login();  // alice / secret
    // Sends PASV and returns the port of the 227 reply (0 on failure).
    std::uint16_t Pasv();
    // True when the server closed the connection (bytes before it go to
    // `rest`).
    bool WaitClosed(int timeoutMs = 5000, std::string* rest = nullptr);
    void Close();

    int fd = -1;

private:
    std::string buffer_;
};

}  // namespace corvane::ftp::testing

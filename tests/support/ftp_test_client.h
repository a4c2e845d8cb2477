#pragma once
// A small FTP client for driving a server over 127.0.0.1 byte by byte, and
// the plain sockets around it (a data connection, an active-mode listener).
// Every wait is bounded.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/socket.h"

namespace corvane::testing {

inline platform::Endpoint Loopback(std::uint16_t port = 0, const char* ip = "127.0.0.1") {
    return *platform::Endpoint::Parse(ip, port);
}

// Connects to 127.0.0.1:`port`, from `fromIP` when given (another loopback
// address), with a receive window of `receiveBuffer` bytes when above 0.
// -1 on failure.
inline int ConnectLoopback(std::uint16_t port, const std::string& fromIP = {}, int receiveBuffer = 0) {
    int fd = -1;
    if (platform::CreateStreamSocket(fd) != 0) return -1;
    const bool bound = fromIP.empty() || platform::BindSocket(fd, *platform::Endpoint::Parse(fromIP)) == 0;
    const bool sized = receiveBuffer <= 0 || platform::SetBufferSizes(fd, receiveBuffer, 0) == 0;
    if (!bound || !sized || platform::ConnectSocket(fd, Loopback(port), 5000) != 0) {
        platform::CloseSocket(fd);
        return -1;
    }
    return fd;
}

// Connects to `to` (IPv4 or IPv6); -1 on failure.
inline int ConnectTo(const platform::Endpoint& to) {
    int fd = -1;
    if (platform::CreateStreamSocket(fd, to.IsV6()) != 0) return -1;
    if (platform::ConnectSocket(fd, to, 5000) != 0) {
        platform::CloseSocket(fd);
        return -1;
    }
    return fd;
}

// True when this machine can listen on ::1 (IPv6 cases skip otherwise).
inline bool HasIpv6Loopback() {
    int fd = -1;
    if (platform::CreateStreamSocket(fd, true) != 0) return false;
    const bool bound = platform::BindSocket(fd, *platform::Endpoint::Parse("::1")) == 0;
    platform::CloseSocket(fd);
    return bound;
}

// Reads until the peer closes or `timeoutMs` passes.
inline std::string ReadUntilClosed(int fd, int timeoutMs = 5000, bool* closed = nullptr) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    if (closed) *closed = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        int error = 0;
        if (left <= 0 || platform::WaitReadable(fd, static_cast<int>(left), error) <= 0) return out;
        const long n = platform::ReceiveSocket(fd, buffer, sizeof buffer, error);
        if (n <= 0) {
            if (closed) *closed = true;
            return out;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Sends every byte (or as many as the peer takes).
inline void SendAll(int fd, const std::string& bytes) {
    int error = 0;
    for (std::size_t done = 0; done < bytes.size();) {
        const long n = platform::SendSocket(fd, bytes.data() + done, bytes.size() - done, error);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

inline void CloseFd(int fd) { platform::CloseSocket(fd); }

// A listening socket on `ip` (port chosen by the system) for active mode.
struct TestListener {
    explicit TestListener(const std::string& address = "127.0.0.1") : ip(address) {
        platform::CreateStreamSocket(fd, platform::Endpoint::Parse(ip)->IsV6());
        platform::BindSocket(fd, *platform::Endpoint::Parse(ip));
        platform::ListenSocket(fd, 4);
        platform::Endpoint local;
        platform::LocalAddressOf(fd, local);
        port = local.Port();
    }
    ~TestListener() { platform::CloseSocket(fd); }
    TestListener(const TestListener&) = delete;
    TestListener& operator=(const TestListener&) = delete;

    // The accepted connection, or -1 when none came within `timeoutMs`.
    int Accept(int timeoutMs = 5000) {
        int error = 0;
        if (platform::WaitReadable(fd, timeoutMs, error) <= 0) return -1;
        int client = -1;
        platform::AcceptSocket(fd, client);
        return client;
    }
    // "h1,h2,h3,h4,p1,p2"
    std::string PortArgument() const {
        std::string text = ip;
        for (char& c : text) {
            if (c == '.') c = ',';
        }
        return text + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
    }
    // "|1|a.b.c.d|port|" or "|2|v6 address|port|"
    std::string EprtArgument() const {
        const char* family = ip.find(':') == std::string::npos ? "1" : "2";
        return std::string("|") + family + "|" + ip + "|" + std::to_string(port) + "|";
    }

    std::string ip;
    std::uint16_t port = 0;
    int fd = -1;
};

class TestClient {
public:
    TestClient() = default;
    explicit TestClient(std::uint16_t port) { Connect(port); }
    ~TestClient() { Close(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Connect(std::uint16_t port, const std::string& fromIP = {}) {
        Close();
        fd = ConnectLoopback(port, fromIP);
        return fd >= 0;
    }
    bool ConnectTo(const platform::Endpoint& server) {
        Close();
        fd = corvane::testing::ConnectTo(server);
        return fd >= 0;
    }
    void SendRaw(const std::string& bytes) { SendAll(fd, bytes); }
    void Send(const std::string& line) { SendRaw(line + "\r\n"); }

    // One line without its CR LF; empty on timeout or close.
    std::string ReadLine(int timeoutMs = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            int error = 0;
            if (left <= 0 || platform::WaitReadable(fd, static_cast<int>(left), error) <= 0) return {};
            char chunk[4096];
            const long n = platform::ReceiveSocket(fd, chunk, sizeof chunk, error);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // A whole reply: its lines joined with "\n" (multi-line replies read to
    // their last line).
    std::string ReadReply(int timeoutMs = 5000) {
        std::string reply = ReadLine(timeoutMs);
        if (reply.size() >= 4 && reply[3] == '-') {
            const std::string last = reply.substr(0, 3) + " ";
            for (;;) {
                const std::string line = ReadLine(timeoutMs);
                if (line.empty()) break;
                reply += "\n" + line;
                if (line.compare(0, 4, last) == 0) break;
            }
        }
        return reply;
    }

    std::string Command(const std::string& line) {
        Send(line);
        return ReadReply();
    }

    // USER and PASS with the given account.
    void Login(const std::string& user = "alice", const std::string& password = "secret") {
        Command("USER " + user);
        Command("PASS " + password);
    }

    // Sends PASV and returns the port of the 227 reply (0 on failure).
    std::uint16_t Pasv() {
        const std::string reply = Command("PASV");
        unsigned h1, h2, h3, h4, p1, p2;
        const auto open = reply.find('(');
        if (open == std::string::npos ||
            std::sscanf(reply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
            return 0;
        return static_cast<std::uint16_t>(p1 * 256 + p2);
    }

    // Sends EPSV and returns the port of the 229 reply (0 on failure).
    std::uint16_t Epsv() {
        const std::string reply = Command("EPSV");
        unsigned port = 0;
        const auto open = reply.find("(|||");
        if (reply.rfind("229 ", 0) != 0 || open == std::string::npos ||
            std::sscanf(reply.c_str() + open, "(|||%u|)", &port) != 1)
            return 0;
        return static_cast<std::uint16_t>(port);
    }

    // True when the server closed the connection (bytes before it go to
    // `rest`).
    bool WaitClosed(int timeoutMs = 5000, std::string* rest = nullptr) {
        bool closed = false;
        std::string more = buffer_ + ReadUntilClosed(fd, timeoutMs, &closed);
        buffer_.clear();
        if (rest) *rest = more;
        return closed;
    }

    void Close() {
        platform::CloseSocket(fd);
        fd = -1;
        buffer_.clear();
    }

    int fd = -1;

private:
    std::string buffer_;
};

}  // namespace corvane::testing

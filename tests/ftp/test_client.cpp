/*
 * Test helpers that drive a server over loopback sockets. The free functions connect, drain a
 * socket until the peer closes, and close a descriptor. TestListener opens a socket on a
 * system-chosen port for active-mode data connections. TestClient sends command lines and reads CR
 * LF terminated replies. Bytes received past one line stay in buffer_, so ReadLine, ReadReply and
 * WaitClosed all consume that buffer, and Close empties it. Every read works from a fixed
 * steady_clock deadline, so a silent server ends the call with whatever arrived so far instead of
 * blocking.
 */
#include "test_client.h"

#include "platform/socket.h"

#include <chrono>
#include <cstdio>

namespace corvane::ftp::testing {

namespace p = platform;

int ConnectLoopback(std::uint16_t port, const std::string& fromIP) {
    int fd = -1;
    if (p::CreateStreamSocket(fd) != 0) return -1;
    // Port 0 lets the system pick the source port, so only the source address is pinned; a test
    // can then appear to come from another loopback host. Either failure closes the new socket so
    // no descriptor is left open.
    if ((!fromIP.empty() && p::BindSocket(fd, fromIP, 0) != 0) || p::ConnectSocket(fd, "127.0.0.1", port, 5000) != 0) {
        p::CloseSocket(fd);
        return -1;
    }
    return fd;
}

std::string ReadUntilClosed(int fd, int timeoutMs, bool* closed) {
    std::string out;
    // The deadline is fixed once, so all waits share one budget: with 5000 ms and a receive
    // finishing after 3000 ms, the next wait gets about 2000 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    if (closed) *closed = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        int error = 0;
        if (left <= 0 || p::WaitReadable(fd, static_cast<int>(left), error) <= 0) return out;
        const long n = p::ReceiveSocket(fd, buffer, sizeof buffer, error);
        // Only a receive of zero or less marks the peer as closed; a timed-out or failed wait
        // above returns without setting it.
        if (n <= 0) {
            if (closed) *closed = true;
            return out;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

void CloseFd(int fd) { p::CloseSocket(fd); }

TestListener::TestListener(const std::string& address) : ip(address) {
    p::CreateStreamSocket(fd);
    // Binding to port 0 lets the system choose, and LocalAddressOf then reads back the port it
    // picked.
    p::BindSocket(fd, ip, 0);
    p::ListenSocket(fd, 4);
    p::SocketAddress local;
    p::LocalAddressOf(fd, local);
    port = local.port;
}

TestListener::~TestListener() { p::CloseSocket(fd); }

int TestListener::Accept(int timeoutMs) {
    int error = 0;
    // Waiting for readability first bounds the call by timeoutMs; client stays -1 if AcceptSocket
    // yields none.
    if (p::WaitReadable(fd, timeoutMs, error) <= 0) return -1;
    int client = -1;
    p::AcceptSocket(fd, client);
    return client;
}

std::string TestListener::PortArgument() const {
    std::string text = ip;
    for (char& c : text) {
        if (c == '.') c = ',';
    }
    return text + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

TestClient::~TestClient() { Close(); }

bool TestClient::Connect(std::uint16_t port, const std::string& fromIP) {
    // Closing first drops any old connection and its buffered bytes before reconnecting.
    Close();
    fd = ConnectLoopback(port, fromIP);
    return fd >= 0;
}

void TestClient::Close() {
    p::CloseSocket(fd);
    fd = -1;
    buffer_.clear();
}

void TestClient::SendRaw(const std::string& bytes) {
    int error = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long n = p::SendSocket(fd, bytes.data() + done, bytes.size() - done, error);
        // A send returning zero or less ends the loop with the rest unsent; partial sends advance
        // done and send the remainder.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string TestClient::ReadLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One receive can carry several replies, so whatever follows the first CR LF stays in
        // buffer_ for the next call.
        const auto end = buffer_.find("\r\n");
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        int error = 0;
        // An empty result means timeout or close, which callers cannot tell apart from a genuinely
        // empty line.
        if (left <= 0 || p::WaitReadable(fd, static_cast<int>(left), error) <= 0) return {};
        char chunk[4096];
        const long n = p::ReceiveSocket(fd, chunk, sizeof chunk, error);
        if (n <= 0) return {};
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string TestClient::ReadReply(int timeoutMs) {
    std::string reply = ReadLine(timeoutMs);
    // A '-' in the fourth place opens a multi-line reply that ends at the line starting with the
    // same code and a space, e.g. "211-" ends at "211 End of status.".
    if (reply.size() >= 4 && reply[3] == '-') {
        const std::string last = reply.substr(0, 3) + " ";
        for (;;) {
            const std::string line = ReadLine(timeoutMs);
            // A timeout or close ends the reply early with the lines gathered so far; each line
            // gets its own full timeout.
            if (line.empty()) break;
            reply += "\n" + line;
            if (line.compare(0, 4, last) == 0) break;
        }
    }
    return reply;
}

void TestClient::Login() {
    Command("USER alice");
    Command("PASS secret");
}

std::uint16_t TestClient::Pasv() {
    // Parsing starts at the first '(' and needs all six numbers; only the last two form the port,
    // p1*256+p2, e.g. (127,0,0,1,19,137) gives 5001.
    const std::string reply = Command("PASV");
    unsigned h1, h2, h3, h4, p1, p2;
    const auto open = reply.find('(');
    if (open == std::string::npos ||
        std::sscanf(reply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
        return 0;
    return static_cast<std::uint16_t>(p1 * 256 + p2);
}

bool TestClient::WaitClosed(int timeoutMs, std::string* rest) {
    bool closed = false;
    // Bytes already buffered by ReadLine come first so none are lost, and the buffer is emptied
    // because its contents now belong to rest.
    std::string more = buffer_ + ReadUntilClosed(fd, timeoutMs, &closed);
    buffer_.clear();
    if (rest) *rest = more;
    return closed;
}

}  // namespace corvane::ftp::testing

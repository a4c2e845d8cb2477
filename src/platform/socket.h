#pragma once
// TCP sockets over the system's own socket calls. Every call returns 0 on
// success or the errno value of the failure; the byte-moving calls return a
// count and give the errno value in an out parameter. No call raises.
// Sockets are blocking; waits with a time limit use poll.
//
// Thread-safe in the system's sense: calls on different sockets never
// interfere; ShutdownSocket may be called from any thread while another
// thread is blocked on the same socket and wakes that thread. Closing a
// socket is left to its one owner, so a descriptor is never reused while
// another thread still uses it.

#include <cstddef>
#include <cstdint>

#include "platform/endpoint.h"

namespace corvane::platform {

inline constexpr int kNoSocket = -1;

// A new TCP socket, IPv6 when `v6` is set, close-on-exec. `fd` is kNoSocket
// on failure.
int CreateStreamSocket(int& fd, bool v6 = false);

int SetReuseAddress(int fd, bool on);
// An IPv6 socket that takes IPv6 only (`on`), or IPv4 clients as
// ::ffff:a.b.c.d as well; the system's default varies, so listeners say.
int SetIpv6Only(int fd, bool on);

// Binds to `local` (the any address = every local address of its family;
// port 0 = any free port chosen by the system).
int BindSocket(int fd, const Endpoint& local);

int ListenSocket(int fd, int backlog);
// A port for a listener that any free port suits, picked at random from the
// system's range of local ports. Binding it with address reuse passes over
// ports that closed connections hold in TIME_WAIT, which a bind to port 0
// must search past one by one (a millisecond per bind once thousands of
// them accumulate); the bind can still fail when the port is in use.
std::uint16_t RandomLocalPort();

// Waits for and accepts one connection. `client` is kNoSocket on failure.
int AcceptSocket(int fd, int& client);
// The same, also giving the connecting peer's address (which the kernel
// hands over with the connection, sparing a separate query).
int AcceptSocket(int fd, int& client, Endpoint& peer);

// Connects to `remote`, giving up after `timeoutMs` (negative = the
// system's own limit) with ETIMEDOUT.
int ConnectSocket(int fd, const Endpoint& remote, int timeoutMs);

// One send; never raises SIGPIPE. Returns the bytes sent, or -1 with `error`.
long SendSocket(int fd, const void* data, std::size_t size, int& error);

// One send that never waits for room in the socket's buffer: the bytes
// sent (0 when there is no room at all), or -1 with `error`.
long SendSocketNoWait(int fd, const void* data, std::size_t size, int& error);
// One receive; 0 bytes means the peer closed. -1 with `error` on failure.
long ReceiveSocket(int fd, void* data, std::size_t size, int& error);

// Sends up to `count` bytes of the open file `fileFd` starting at `offset`
// without copying them through user space; advances `offset`. Returns the
// bytes sent (0 at the end of the file), or -1 with `error`.
long SendFileToSocket(int fd, int fileFd, std::int64_t& offset, std::size_t count, int& error);

// Moves received bytes of one socket straight into a file through a pipe
// of its own (splice), so they are never copied through user space. One
// object per transfer, used by one thread.
class SocketToFile {
public:
    SocketToFile();
    ~SocketToFile();
    SocketToFile(const SocketToFile&) = delete;
    SocketToFile& operator=(const SocketToFile&) = delete;

    // False when the system gave no pipe; Move must not be called then.
    bool Ready() const { return pipe_[0] >= 0; }
    // Receives up to `count` bytes from socket `fd` and writes them all at
    // `offset` of the open file `fileFd`, advancing `offset`. The bytes
    // moved, 0 when the peer closed, or -1: `socketError` set when the
    // receive failed, `fileError` when the write failed (errno values).
    long Move(int fd, int fileFd, std::int64_t& offset, std::size_t count, int& socketError, int& fileError);

private:
    int pipe_[2] = {-1, -1};
};

// Waits until `fd` has data or a connection to accept, or is shut down.
// 1 = readable, 0 = the time ran out, -1 = failure (`error` set; EBADF for
// a descriptor that was closed meanwhile). `timeoutMs` negative waits
// without limit.
int WaitReadable(int fd, int timeoutMs, int& error);

// Ends both directions; wakes a thread blocked on the socket.
void ShutdownSocket(int fd);

void CloseSocket(int fd);

int LocalAddressOf(int fd, Endpoint& address);
int PeerAddressOf(int fd, Endpoint& address);

// Sets the kernel's receive and send buffer sizes (0 leaves a buffer to
// the system's auto-tuning).
int SetBufferSizes(int fd, int receiveBytes, int sendBytes);
int SetNoDelay(int fd, bool on);
// Keeps urgent (out-of-band) bytes in the ordinary byte stream, where a
// reader finds them in order; 0 or the errno value.
int SetUrgentInline(int fd);
// Bounds every blocking send and receive on `fd` (sendfile and splice
// included): one that moves no byte within `timeoutMs` fails with EAGAIN.
// 0 or the errno value.
int SetStallTimeout(int fd, int timeoutMs);

}  // namespace corvane::platform

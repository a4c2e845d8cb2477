#pragma once
// How far a TCP connection has got, as the kernel counts it: lets a caller
// tell a transfer that still moves from one that stalls without touching
// the thread that moves it (which may sit in one long sendfile).
//
// Any thread, on a descriptor that stays open meanwhile.

#include <cstdint>

namespace corvane::platform {

// Bytes the peer has acknowledged plus bytes received on `fd` so far; -1
// when the kernel cannot tell (not a TCP socket, closed).
std::int64_t TcpBytesMoved(int fd);

}  // namespace corvane::platform

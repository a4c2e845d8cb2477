#pragma once
// Whether a listener could take a TCP port now, asked before a running
// server gives up its current port for another one.
//
// Thread-safe: each call uses a socket of its own.

#include <string>

namespace corvane::platform {

// Empty when a socket could bind `port` on every local IPv4 address (with
// address reuse, as the server binds); otherwise the system's reason
// (strerror), e.g. "Address already in use" or "Permission denied". The
// socket is closed again at once, so another program may still take the
// port before the server does.
std::string PortUnavailableReason(int port);

}  // namespace corvane::platform

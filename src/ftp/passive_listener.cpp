#include "ftp/passive_listener.h"

#include <cerrno>
#include <chrono>
#include <random>
#include <string>

#include "ftp/errors.h"
#include "platform/socket.h"

namespace corvane::ftp {

namespace {

std::uint32_t RandomBelow(std::uint32_t bound) {
    thread_local std::minstd_rand generator{std::random_device{}()};
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(generator);
}

}  // namespace

void PassiveListener::Listen(const Endpoint& address, PortRange range) {
    if (!range.Any()) {
        ListenInRange(address, range);
        return;
    }
    // Every data connection the server closes leaves its port in TIME_WAIT
    // for a minute, and a bind to port 0 searches past each such port: a
    // session that downloads many small files soon pays a millisecond per
    // PASV for it. A random port bound with address reuse skips that search
    // (reuse never lets two listeners share a port); the system's own choice
    // remains the fallback.
    constexpr int kRandomTries = 8;
    for (int attempt = 0; attempt < kRandomTries; ++attempt) {
        if (TryPort(address, platform::RandomLocalPort())) return;
    }
    Endpoint any = address;
    any.SetPort(0);
    OpenReusable(any);
    socket_.Bind(any);
    socket_.Listen(1);
}

void PassiveListener::OpenReusable(const Endpoint& address) {
    socket_.Open(address);
    socket_.SetReuseAddress();
}

// The range's ports from a random one on, each once: sessions that ask at
// the same moment mostly try different ports, and a full range is known
// after one pass.
void PassiveListener::ListenInRange(const Endpoint& address, PortRange range) {
    const std::uint32_t count = std::uint32_t{range.last} - range.first + 1;
    const std::uint32_t start = RandomBelow(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (TryPort(address, static_cast<std::uint16_t>(range.first + (start + i) % count))) return;
    }
    throw SocketError(EADDRINUSE, "bind: every passive port from " + std::to_string(range.first) + " to " +
                                      std::to_string(range.last) + " is in use");
}

bool PassiveListener::TryPort(const Endpoint& address, std::uint16_t port) {
    Endpoint wanted = address;
    wanted.SetPort(port);
    try {
        // A refused bind leaves the socket unbound, so the next port is tried
        // on the same socket; only a refused listen (another socket bound the
        // port as well) needs a fresh one.
        if (!socket_.IsOpen()) OpenReusable(address);
        const int error = socket_.TryBind(wanted);
        if (error == EADDRINUSE) return false;
        if (error != 0) {
            socket_.Close();
            return false;
        }
        socket_.Listen(1);
    } catch (const SocketError&) {
        socket_.Close();
        return false;
    }
    return true;
}

bool PassiveListener::Accept(Connection& into, const Endpoint& client, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool accepted = false;
    while (!accepted && !aborted_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !socket_.WaitReadable(static_cast<int>(left)) || aborted_) break;
        if (!socket_.Accept(into.RawSocket())) break;
        if (into.Peer().SameHost(client)) {
            accepted = true;
        } else {
            // Someone else raced the client to the port: never let a third
            // party read or feed the transfer.
            into.Close();
        }
    }
    if (accepted) into.MarkOpen();
    return accepted;
}

void PassiveListener::Abort() {
    aborted_ = true;
    socket_.Shutdown();
}

void PassiveListener::Close() { socket_.Close(); }

}  // namespace corvane::ftp

#pragma once
// The engine's failures: a small hierarchy on the standard exceptions.
//
// - Error: a failure of the engine's own (a line too long, no thread).
// - StorageFull: an upload's file system is full.
// - ConnectionClosed: the connection is gone (the peer closed it, or it was
//   shut down); reading or writing on it fails with this.
// - SocketError: a socket call failed; code() holds the errno value
//   (ECONNRESET, EADDRINUSE, ...) and what() says which step failed and the
//   system's text.
//
// The session loop sorts them: a socket error or a closed connection is
// reported to the application and ends the session once the connection is
// gone; any other exception ends the session at once.

#include <stdexcept>
#include <string>
#include <system_error>

namespace corvane::ftp {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConnectionClosed : public Error {
public:
    using Error::Error;
};

// An upload's file could not take more bytes: the disk or the owner's
// quota is full (ENOSPC, EDQUOT). A stream's Write raises it so that the
// client is told 452 and the bytes written so far stay.
class StorageFull : public Error {
public:
    StorageFull() : Error("Insufficient storage space.") {}
};

class SocketError : public std::system_error {
public:
    // `step` names the call that failed ("bind", "connect", ...).
    SocketError(int errnoValue, const std::string& step)
        : std::system_error(errnoValue, std::system_category(), step) {}
    int Errno() const { return code().value(); }
};

}  // namespace corvane::ftp

#pragma once
// The engine's failures. Every one derives from EIdException; the session
// loop (tcp_server.cpp) sorts them: socket errors and closed connections are
// reported to the application and end the session only when the connection
// is gone, anything else ends the session.

#include <stdexcept>
#include <string>

namespace corvane::ftp {

class EIdException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A socket call failed. The message is "Socket Error # <number>" CR LF and
// the text of the number (empty for numbers not in the table).
class EIdSocketError : public EIdException {
public:
    explicit EIdSocketError(int number);
    int LastError() const { return number_; }

private:
    int number_;
};

// The text of a socket error number; empty for numbers not in the table.
std::string SocketErrorText(int number);

// Use of a socket already closed.
class EIdClosedSocket : public EIdException {
public:
    using EIdException::EIdException;
    EIdClosedSocket() : EIdException("Disconnected.") {}
};

// The peer closed and no unread bytes remain.
class EIdConnClosedGracefully : public EIdClosedSocket {
public:
    EIdConnClosedGracefully() : EIdClosedSocket("Connection Closed Gracefully.") {}
};

// Read or write on a connection that is closed.
class EIdNotConnected : public EIdClosedSocket {
public:
    EIdNotConnected() : EIdClosedSocket("Not Connected") {}
};

class EIdReadTimeout : public EIdException {
public:
    EIdReadTimeout() : EIdException("Read Timeout") {}
};

class EIdReadLnMaxLineLengthExceeded : public EIdException {
public:
    EIdReadLnMaxLineLengthExceeded() : EIdException("Max line length exceeded.") {}
};

class EIdCouldNotBindSocket : public EIdException {
public:
    EIdCouldNotBindSocket() : EIdException("Could not bind socket. Address and port are already in use.") {}
};

class EIdInvalidPortRange : public EIdException {
public:
    EIdInvalidPortRange(int low, int high);
};

class EIdCanNotBindPortInRange : public EIdException {
public:
    EIdCanNotBindPortInRange(int low, int high);
};

// Deactivation gave up waiting for the sessions to end.
class EIdTerminateThreadTimeout : public EIdException {
public:
    EIdTerminateThreadTimeout() : EIdException("Terminate Thread Timeout") {}
};

class EIdNoExecuteSpecified : public EIdException {
public:
    EIdNoExecuteSpecified() : EIdException("No execute handler found.") {}
};

class EIdCommandHandlerNotFound : public EIdException {
public:
    EIdCommandHandlerNotFound() : EIdException("No command handler found.") {}
};

// A thread could not be started (the system refused one).
class EIdThreadStartFailed : public EIdException {
public:
    EIdThreadStartFailed() : EIdException("Thread could not be started.") {}
};

// Received bytes could not be written into the transfer's file (a full
// disk, say); the transfer fails.
class EIdStreamWriteError : public EIdException {
public:
    EIdStreamWriteError() : EIdException("Cannot write file") {}
};

// FTP-level failures raised by the command handlers.
class EIdFTPServerException : public EIdException {
public:
    using EIdException::EIdException;
};

}  // namespace corvane::ftp

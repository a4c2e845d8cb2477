/*
 * Buffers received bytes in one string and cuts lines out of it, sends whole writes under a mutex,
 * and moves streams between the socket and files. ReadLn searches the buffer and calls
 * ReadFromStack to add one receive whenever no terminator is found. Bytes left past a line stay
 * buffered for the next ReadLn or for ReadStream, which writes them out first. A peer close is
 * recorded in peerClosed_ and turned into a disconnect and an exception by CheckForDisconnect.
 * Every read and write checks connected_ first.
 */
#include "ftp/tcp_connection.h"

#include "ftp/id_exceptions.h"
#include "ftp/stream.h"
#include "platform/socket.h"
#include "platform/socket_error.h"

#include <algorithm>
#include <memory>

namespace corvane::ftp {

namespace se = platform::socket_error;

namespace {
// A control connection starts with a small receive step and grows it only
// while a line is still incomplete, so an idle session holds almost nothing.
constexpr std::size_t kFirstReceive = 1024;
// An input buffer left empty keeps its allocation only up to this size. A larger one, grown by a
// long line, is released once that line is taken.
constexpr std::size_t kKeepBuffer = 8192;
}  // namespace

// Only a socket with an allocated handle counts as connected, and the peer-closed flag is reset.
void TIdTCPConnection::Open() {
    peerClosed_ = false;
    connected_ = socket_.HandleAllocated();
}

std::string TIdTCPConnection::ReadLn(std::string_view terminator, int timeoutMs, int maxLength) {
    if (terminator.empty()) terminator = "\n";
    if (maxLength < 0) maxLength = MaxLineLength;
    readLnTimedOut_ = false;
    for (;;) {
        // The search restarts just before the old end, so a terminator split across two receives
        // is still found: with "\r\n" and 100 bytes already searched, it starts at 99.
        const std::size_t from = searched_ >= terminator.size() ? searched_ - terminator.size() + 1 : 0;
        const std::size_t found = inputBuffer_.find(terminator, from);
        const auto limit = static_cast<std::size_t>(maxLength);
        // maxLength 0 turns the check off. A line may be exactly the limit long: with limit 16384,
        // a terminator at offset 16384 passes and one at 16385 fails. With no terminator, more
        // than limit buffered bytes fail.
        const bool tooLong = maxLength > 0 && (found == std::string::npos ? inputBuffer_.size() > limit : found > limit);
        if (tooLong) {
            if (MaxLineAction == TIdMaxLineAction::maException) throw EIdReadLnMaxLineLengthExceeded();
            // Split mode returns the first limit bytes as a line. The rest, terminator included,
            // stays buffered for the next call.
            std::string line = inputBuffer_.substr(0, limit);
            inputBuffer_.erase(0, limit);
            searched_ = 0;
            return line;
        }
        if (found != std::string::npos) {
            std::size_t length = found;
            // Only the LF terminator also drops a CR just before it, so "USER a\r\n" gives "USER
            // a". Any other terminator is removed exactly.
            if (terminator == "\n" && length > 0 && inputBuffer_[length - 1] == '\r') --length;
            std::string line = inputBuffer_.substr(0, length);
            inputBuffer_.erase(0, found + terminator.size());
            searched_ = 0;
            if (inputBuffer_.empty() && inputBuffer_.capacity() > kKeepBuffer) std::string().swap(inputBuffer_);
            return line;
        }
        // Records how far the search got, so the next pass scans only new bytes.
        searched_ = inputBuffer_.size();
        // Raises once the peer has closed or the connection is down, even with unterminated bytes
        // buffered, so a partial line is never returned.
        CheckForDisconnect(true, true);
        if (!ReadFromStack(timeoutMs)) {
            readLnTimedOut_ = true;
            return {};
        }
    }
}

bool TIdTCPConnection::ReadFromStack(int timeoutMs) {
    // -1 selects ReadTimeout. 0 skips the readiness wait and blocks in the receive.
    if (timeoutMs < 0) timeoutMs = ReadTimeout;
    if (!Connected()) throw EIdNotConnected();
    if (timeoutMs > 0 && !socket_.Readable(timeoutMs)) return false;
    // The receive size follows the buffer size, so it doubles while a line stays incomplete. An
    // empty buffer gives 1024, 3000 buffered bytes give 3000, and the cap is RecvBufferSize (32768
    // by default).
    const std::size_t step = std::clamp<std::size_t>(inputBuffer_.size(), kFirstReceive,
                                                     static_cast<std::size_t>(std::max(RecvBufferSize, 1)));
    const std::size_t used = inputBuffer_.size();
    inputBuffer_.resize(used + step);
    int error = 0;
    const long received = platform::ReceiveSocket(socket_.Handle(), inputBuffer_.data() + used, step, error);
    // Shrinks back to the bytes actually received. On an error nothing is added.
    inputBuffer_.resize(used + static_cast<std::size_t>(std::max(received, 0L)));
    if (received < 0) {
        // Any failed receive leaves the connection unusable: close it so the
        // session ends instead of retrying a dead socket.
        Disconnect();
        if (error == se::kShutDown || error == se::kConnectionAborted) {
            // With bytes buffered, the caller searches them before the closed connection is
            // reported. With none, the error is raised now.
            if (inputBuffer_.empty()) throw EIdSocketError(error);
            return true;
        }
        throw EIdSocketError(error);
    }
    // Zero bytes means the peer closed its side. The next CheckForDisconnect turns this into a
    // disconnect and EIdConnClosedGracefully.
    if (received == 0) peerClosed_ = true;
    return true;
}

void TIdTCPConnection::CheckForDisconnect(bool raise, bool ignoreBuffer) {
    if (peerClosed_ && Connected()) Disconnect();
    // With ignoreBuffer false, buffered input delays the exception so that input can still be
    // read.
    if (!Connected() && raise && (ignoreBuffer || inputBuffer_.empty())) {
        if (peerClosed_) throw EIdConnClosedGracefully();
        throw EIdNotConnected();
    }
}

void TIdTCPConnection::RaiseSendError(int error) {
    // These errors mark the connection closed before raising. Other send errors leave it
    // connected.
    if (error == se::kShutDown || error == se::kConnectionAborted || error == se::kConnectionReset) {
        connected_ = false;
        socket_.Shutdown();
    }
    throw EIdSocketError(error);
}

void TIdTCPConnection::WriteBuffer(const void* data, std::size_t size) {
    // The lock is held across the whole send loop, so a write from another thread waits and never
    // lands inside this one.
    std::lock_guard lock(writeLock_);
    if (!Connected()) throw EIdNotConnected();
    const auto* bytes = static_cast<const char*>(data);
    // A send may take only part of the data, so the loop runs until everything is out.
    while (size > 0) {
        int error = 0;
        const long sent = platform::SendSocket(socket_.Handle(), bytes, size, error);
        if (sent < 0) RaiseSendError(error);
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

std::size_t TIdTCPConnection::WriteNoWait(const void* data, std::size_t size) {
    std::lock_guard lock(writeLock_);
    if (!Connected()) throw EIdNotConnected();
    int error = 0;
    // Makes one send attempt. The caller must resend whatever the short count leaves.
    const long sent = platform::SendSocketNoWait(socket_.Handle(), data, size, error);
    if (sent < 0) RaiseSendError(error);
    return static_cast<std::size_t>(sent);
}

void TIdTCPConnection::WriteLn(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    // Text and CRLF form one string, so they go out in a single locked write.
    line.append(text).append("\r\n");
    Write(line);
}

void TIdTCPConnection::WriteRFCReply(const TIdRFCReply& reply) {
    if (!reply.ReplyExists()) return;
    Write(reply.FormattedReply());
}

void TIdTCPConnection::WriteRFCStrings(const std::vector<std::string>& lines) { Write(FormatResponseList(lines)); }

std::int64_t TIdTCPConnection::WriteStream(TIdStream& stream) {
    std::int64_t total = 0;
    if (const int file = stream.NativeHandle(); file >= 0) {
        std::int64_t offset = stream.Position();
        const std::int64_t end = stream.Size();
        while (offset < end) {
            if (!Connected()) throw EIdNotConnected();
            int error = 0;
            // Each call asks for at most 1 << 30 bytes, a count that fits the long result even
            // where long is 32 bits.
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - offset, 1 << 30));
            const long sent = platform::SendFileToSocket(socket_.Handle(), file, offset, want, error);
            if (sent < 0) RaiseSendError(error);
            if (sent == 0) break;  // the file became shorter than its size said
            total += sent;
        }
        stream.Seek(offset);
        return total;
    }
    // A stream without a file handle is copied through a buffer of SendBufferSize bytes, at least
    // 1.
    const auto chunk = static_cast<std::size_t>(std::max(SendBufferSize, 1));
    std::unique_ptr<char[]> buffer(new char[chunk]);
    for (;;) {
        const std::size_t count = stream.Read(buffer.get(), chunk);
        if (count == 0) break;
        WriteBuffer(buffer.get(), count);
        total += static_cast<std::int64_t>(count);
    }
    return total;
}

std::int64_t TIdTCPConnection::ReadStream(TIdStream& stream) {
    std::int64_t total = 0;
    // Bytes received past the last line read are already in the input buffer. They are written
    // first, or the transfer would lose them.
    if (!inputBuffer_.empty()) {
        stream.Write(inputBuffer_.data(), inputBuffer_.size());
        total += static_cast<std::int64_t>(inputBuffer_.size());
        inputBuffer_.clear();
    }
    const auto chunk = static_cast<std::size_t>(std::max(RecvBufferSize, 1));
    if (const int file = stream.NativeWriteHandle(); file >= 0) {
        platform::SocketToFile mover;
        // If the socket-to-file mover cannot be used, the plain receive-and-write loop below runs
        // instead.
        if (mover.Ready()) {
            std::int64_t offset = stream.Position();
            for (;;) {
                if (!Connected()) {
                    stream.Seek(offset);
                    throw EIdNotConnected();
                }
                int socketError = 0;
                int fileError = 0;
                // Moves up to four receive-buffer sizes per call: 131072 bytes with the default
                // RecvBufferSize.
                const long moved = mover.Move(socket_.Handle(), file, offset, chunk * 4, socketError, fileError);
                if (moved < 0) {
                    // On failure the stream is set to the offset reached, then the error is
                    // raised. A file-side error becomes EIdStreamWriteError; otherwise the socket
                    // error is raised.
                    stream.Seek(offset);
                    Disconnect();
                    if (fileError != 0) throw EIdStreamWriteError();
                    throw EIdSocketError(socketError);
                }
                // Zero means the peer closed, which is the normal end of an upload.
                if (moved == 0) {
                    peerClosed_ = true;
                    break;
                }
                total += moved;
            }
            stream.Seek(offset);
            return total;
        }
    }
    std::unique_ptr<char[]> buffer(new char[chunk]);
    for (;;) {
        if (!Connected()) throw EIdNotConnected();
        int error = 0;
        const long received = platform::ReceiveSocket(socket_.Handle(), buffer.get(), chunk, error);
        if (received < 0) {
            Disconnect();
            throw EIdSocketError(error);
        }
        if (received == 0) {
            peerClosed_ = true;
            break;
        }
        stream.Write(buffer.get(), static_cast<std::size_t>(received));
        total += received;
    }
    return total;
}

void TIdTCPConnection::Disconnect() {
    // exchange makes this act once: only the caller that flips connected_ from true shuts the
    // socket down.
    if (connected_.exchange(false)) socket_.Shutdown();
}

// Unlike Disconnect, this always shuts the socket down, even when it is already marked closed.
void TIdTCPConnection::DisconnectSocket() {
    connected_ = false;
    socket_.Shutdown();
}

}  // namespace corvane::ftp

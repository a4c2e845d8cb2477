/*
 * Implements Connection: line reading from a growing input buffer with one deadline per line,
 * writes serialised under a lock, and whole-stream transfers in both directions. Transfers use
 * sendfile or splice when the stream exposes a descriptor and the transport allows it, and fall
 * back to copying through a heap buffer otherwise. The input buffer is shared between ReadLine and
 * ReceiveStream: bytes received past a line are written to the stream first. The connected_ and
 * peerClosed_ flags decide which exception each later call raises, and MarkOpen must run after the
 * socket is accepted or connected, before any read or write.
 */
#include "ftp/connection.h"

#include "ftp/control_line.h"

#include <chrono>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "ftp/errors.h"
#include "ftp/stream.h"
#include "ftp/transfer_progress.h"
#include "platform/socket.h"
#include "platform/write_behind.h"

namespace corvane::ftp {

namespace {

// The most one sendfile call is asked to move.
constexpr std::int64_t kSendFileChunk = 8 << 20;
// A control connection starts with a small receive step and grows it only
// while a line is still incomplete, so an idle session holds almost nothing.
constexpr std::size_t kFirstReceive = 1024;
// After a line is taken and the buffer is empty, a capacity above this is released, so one long
// line does not keep its memory for the rest of the session.
constexpr std::size_t kKeepBuffer = 8192;

[[noreturn]] void ThrowNotConnected() { throw ConnectionClosed("Not Connected"); }

// A failed write of an upload's file (errno value; 0 = none, nothing raised).
void RaiseFileError(int error) {
    // Out of space and over quota both become StorageFull; any other nonzero errno becomes a
    // generic Error.
    if (error == ENOSPC || error == EDQUOT) throw StorageFull();
    if (error != 0) throw Error("Cannot write file");
}

// Errors after which the connection cannot carry anything any more.
bool Ends(int error) { return error == ESHUTDOWN || error == ECONNABORTED || error == ECONNRESET || error == EPIPE; }
}  // namespace

// Both chunks are clamped to at least 1. A zero step would ask for a zero-byte receive, whose 0
// result the read loops take as the peer closing.
Connection::Connection(std::size_t receiveChunk, std::size_t sendChunk)
    : receiveChunk_(std::max<std::size_t>(receiveChunk, 1)), sendChunk_(std::max<std::size_t>(sendChunk, 1)) {}

// Clears peerClosed_ so a reopened connection does not fail at once because of an earlier close.
void Connection::MarkOpen() {
    peerClosed_ = false;
    connected_ = socket_.IsOpen();
}

std::string Connection::ReadLine(int timeoutMs) {
    readTimedOut_ = false;
    // The time counts for the whole line, so a client that sends one byte
    // at a time cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // Lines already buffered are taken before any receive, so one receive that brought several
    // lines serves several calls without waiting.
    for (;;) {
        std::string line;
        switch (TakeLine(input_, searched_, line)) {
            case LineState::kTooLong: throw Error("Max line length exceeded.");
            case LineState::kLine:
                if (input_.empty() && input_.capacity() > kKeepBuffer) std::string().swap(input_);
                return line;
            case LineState::kNeedMore: break;
        }
        // This check comes only after the buffered input was searched, so lines that arrived
        // before the peer closed are still returned.
        ThrowIfPeerClosed();
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // A deadline already passed gives a wait of 0, which times out unless data is ready. A
            // negative timeoutMs stays negative and waits without limit.
            wait = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        if (!Fill(wait)) {
            readTimedOut_ = true;
            return {};
        }
    }
}

// A peer close seen while still marked connected is turned into a real disconnect first, so the
// graceful message is raised only for that case.
void Connection::ThrowIfPeerClosed() {
    if (peerClosed_ && IsConnected()) Disconnect();
    if (!IsConnected()) {
        if (peerClosed_) throw ConnectionClosed("Connection Closed Gracefully.");
        ThrowNotConnected();
    }
}

bool Connection::Fill(int timeoutMs) {
    if (!IsConnected()) ThrowNotConnected();
    // Input already held by the transport is read without waiting, since the socket itself may
    // show nothing readable.
    if (timeoutMs >= 0 && !transport_->HasBufferedInput() && !socket_.WaitReadable(timeoutMs)) return false;
    // The step follows the buffer size between 1024 and receiveChunk_. For example, an empty
    // buffer reads 1024, a 3000-byte partial line reads 3000, and with the default 32768 a
    // 40000-byte buffer reads 32768.
    const std::size_t step = std::clamp<std::size_t>(input_.size(), kFirstReceive, receiveChunk_);
    const std::size_t used = input_.size();
    input_.resize(used + step);
    int error = 0;
    const long received = transport_->Receive(input_.data() + used, step, error);
    // Shrinks back to the bytes actually received; a failure counts as 0.
    input_.resize(used + static_cast<std::size_t>(std::max(received, 0L)));
    if (received < 0) {
        // Any failed receive leaves the connection unusable: close it so the
        // session ends instead of retrying a dead socket.
        Disconnect();
        // After a shutdown or abort, bytes already buffered are kept so they can still yield
        // lines; the next Fill then raises Not Connected.
        if ((error == ESHUTDOWN || error == ECONNABORTED) && !input_.empty()) return true;
        throw SocketError(error, "recv");
    }
    // A zero-byte receive is an orderly close, raised by the next ThrowIfPeerClosed once the
    // buffered lines are used up.
    if (received == 0) peerClosed_ = true;
    return true;
}

// Only errors that end the connection mark it closed and shut the socket; any other failure still
// raises but leaves it open.
void Connection::RaiseSendError(int error) {
    if (Ends(error)) {
        connected_ = false;
        socket_.Shutdown();
    }
    throw SocketError(error, "send");
}

// The lock is held for the whole loop of partial sends, so another thread's write cannot land
// inside this one.
void Connection::Write(std::string_view bytes) {
    std::lock_guard lock(writeLock_);
    if (!IsConnected()) ThrowNotConnected();
    while (!bytes.empty()) {
        int error = 0;
        const long sent = transport_->Send(bytes.data(), bytes.size(), error);
        if (sent < 0) RaiseSendError(error);
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// A single send attempt; the caller keeps whatever part was not taken.
std::size_t Connection::WriteNoWait(std::string_view bytes) {
    std::lock_guard lock(writeLock_);
    if (!IsConnected()) ThrowNotConnected();
    int error = 0;
    const long sent = transport_->SendNoWait(bytes.data(), bytes.size(), error);
    if (sent < 0) RaiseSendError(error);
    return static_cast<std::size_t>(sent);
}

void Connection::WriteReply(const Reply& reply) {
    if (!reply.Exists()) return;
    Write(reply.Wire());
}

std::int64_t Connection::SendStream(Stream& stream) {
    std::int64_t total = 0;
    if (const int file = stream.ReadDescriptor(); file >= 0 && transport_->SendsFiles()) {
        std::int64_t offset = stream.Position();
        const std::int64_t end = stream.Size();
        while (offset < end) {
            if (!IsConnected()) ThrowNotConnected();
            int error = 0;
            // Chunks of a few megabytes, so that the progress moves.
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - offset, kSendFileChunk));
            const long sent = transport_->SendFile(file, offset, want, error);
            if (sent < 0) RaiseSendError(error);
            if (sent == 0) break;  // the file became shorter than its size said
            total += sent;
            if (progress_) progress_->Add(sent);
        }
        stream.Seek(offset);
        return total;
    }
    // The fallback path, taken when there is no readable descriptor or the transport cannot send
    // files. It copies in sendChunk_ pieces through Write until Read returns 0.
    std::unique_ptr<char[]> buffer(new char[sendChunk_]);
    for (;;) {
        const std::size_t count = stream.Read(buffer.get(), sendChunk_);
        if (count == 0) break;
        Write(std::string_view(buffer.get(), count));
        total += static_cast<std::int64_t>(count);
        if (progress_) progress_->Add(static_cast<std::int64_t>(count));
    }
    return total;
}

std::int64_t Connection::ReceiveStream(Stream& stream) {
    std::int64_t total = 0;
    // Bytes read past the last line belong to the transfer and go to the stream first, so none are
    // lost.
    if (!input_.empty()) {
        stream.Write(input_.data(), input_.size());
        total += static_cast<std::int64_t>(input_.size());
        input_.clear();
    }
    const int file = stream.WriteDescriptor();
    std::optional<platform::WriteBehind> writeBehind;
    if (file >= 0) writeBehind.emplace(file, stream.Position());
    // Zero copy is used only when the transport allows it and the mover is ready. Otherwise
    // control falls through to the buffered loop, which still uses write-behind.
    if (file >= 0 && transport_->AllowsZeroCopy()) {
        platform::SocketToFile mover;
        if (mover.Ready()) {
            std::int64_t offset = stream.Position();
            for (;;) {
                if (!IsConnected()) {
                    stream.Seek(offset);
                    ThrowNotConnected();
                }
                int socketError = 0;
                int fileError = 0;
                const long moved =
                    mover.Move(socket_.Descriptor(), file, offset, receiveChunk_ * 4, socketError, fileError);
                // Write-behind is told of progress only after data moved, and its errno counts as
                // a file error.
                if (moved > 0 && writeBehind) fileError = writeBehind->Written(offset);
                // The file error, if any, is raised first (StorageFull or Error). With none,
                // RaiseFileError returns and the socket error is thrown.
                if (moved < 0 || fileError != 0) {
                    stream.Seek(offset);
                    Disconnect();
                    RaiseFileError(fileError);
                    throw SocketError(socketError, "splice");
                }
                // Zero moved means the peer closed, which ends a successful upload.
                if (moved == 0) {
                    peerClosed_ = true;
                    break;
                }
                total += moved;
                if (progress_) progress_->Add(moved);
            }
            stream.Seek(offset);
            return total;
        }
    }
    std::unique_ptr<char[]> buffer(new char[receiveChunk_]);
    for (;;) {
        if (!IsConnected()) ThrowNotConnected();
        int error = 0;
        const long received = transport_->Receive(buffer.get(), receiveChunk_, error);
        if (received < 0) {
            Disconnect();
            throw SocketError(error, "recv");
        }
        if (received == 0) {
            peerClosed_ = true;
            break;
        }
        stream.Write(buffer.get(), static_cast<std::size_t>(received));
        total += received;
        if (progress_) progress_->Add(received);
        if (writeBehind) {
            if (const int fileError = writeBehind->Written(stream.Position())) {
                Disconnect();
                RaiseFileError(fileError);
            }
        }
    }
    return total;
}

void Connection::SetTransport(Transport& transport) {
    std::lock_guard lock(writeLock_);
    transport_ = &transport;
}

void Connection::FinishTransport() {
    std::lock_guard lock(writeLock_);
    // Finishes the transport only while connected, so nothing is sent on a socket already shut.
    if (IsConnected()) transport_->Finish();
}

void Connection::Disconnect() {
    // exchange lets only the first caller shut the socket, so the repeated Disconnect calls from
    // Fill, ThrowIfPeerClosed and the transfers do no harm.
    if (connected_.exchange(false)) socket_.Shutdown();
}

// Unlike Disconnect, this shuts the socket even when it is already marked closed, waking a blocked
// reader.
void Connection::Shutdown() {
    connected_ = false;
    socket_.Shutdown();
}

void Connection::Close() {
    connected_ = false;
    socket_.Close();
}

}  // namespace corvane::ftp

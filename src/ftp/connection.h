#pragma once
// Connection: a buffered TCP connection with line reading, whole writes and
// stream transfers, over a Transport (plain TCP unless another is set).
//
// Threads: one reader (the owner) calls ReadLine and ReceiveStream. Writes
// may come from several threads (the session thread's replies, the transfer
// thread's final reply, the application's farewell on a kick): the write
// lock serialises them, so each write goes out whole and reply lines never
// interleave. Shutdown() may be called from any thread; the descriptor
// itself is freed only when the connection is destroyed or reopened.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "ftp/control_line.h"
#include "ftp/reply.h"
#include "ftp/socket.h"
#include "ftp/transport.h"

namespace corvane::ftp {

class Stream;
struct TransferProgress;

class Connection {
public:
    // `receiveChunk`: the largest receive step (and upload chunk);
    // `sendChunk`: the chunk of a stream sent without zero copy.
    explicit Connection(std::size_t receiveChunk = 32768, std::size_t sendChunk = 32768);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A line longer than this (without its LF) ends the session.
    static constexpr std::size_t kMaxLineLength = kMaxControlLine;

    // The socket below: accept into it or connect it, then MarkOpen().
    Socket& RawSocket() { return socket_; }
    const Endpoint& Local() const { return socket_.Local(); }
    const Endpoint& Peer() const { return socket_.Peer(); }

    // Puts `transport` under the connection instead of plain TCP (an
    // encrypting one, say); it must outlive its use here. Owner only,
    // before bytes move or between transfers; taken under the write lock,
    // so a reply written from another thread uses the old or the new one
    // whole.
    void SetTransport(Transport& transport);
    // Back to plain TCP (a data connection between transfers).
    void UsePlainTcp() { SetTransport(tcp_); }
    // Lets the transport end its own session on the connection (TLS
    // close-notify) before the socket shuts. Owner only.
    void FinishTransport();

    bool IsConnected() const { return connected_.load(); }
    // Marks a freshly accepted or connected socket as connected.
    void MarkOpen();

    // Reads one line ended by LF (a CR before it is dropped too). When the
    // whole line has not come within `timeoutMs` (>= 0) returns an empty line with ReadTimedOut()
    // set. Raises Error "Max line length exceeded." for a line longer than
    // kMaxLineLength, ConnectionClosed when the peer closed before a full
    // line came or the connection is closed, SocketError.
    std::string ReadLine(int timeoutMs = -1);
    bool ReadTimedOut() const { return readTimedOut_; }
    // True when part of a line has come and waits for its end.
    bool HasPartialLine() const { return !input_.empty(); }

    // Sends every byte before returning; raises ConnectionClosed or
    // SocketError (ECONNRESET, EPIPE, ECONNABORTED, ESHUTDOWN also close
    // the connection).
    void Write(std::string_view bytes);
    // Sends what the socket's buffer takes at once, without waiting; the
    // count sent (possibly 0). Raises like Write on a failed send.
    std::size_t WriteNoWait(std::string_view bytes);
    // The reply's wire form in one write; a reply that does not exist writes
    // nothing.
    void WriteReply(const Reply& reply);

    // Sends the stream from its position to its end: through sendfile when
    // the stream has a file and the transport allows it, else in chunks.
    // Returns the bytes sent.
    std::int64_t SendStream(Stream& stream);
    // Receives until the peer closes, writing each chunk at the stream's
    // position (by splice when the stream has a writable file and the
    // transport allows it). A stream with a writable file is written behind
    // (platform::WriteBehind): a write-back failure fails the transfer like
    // a failed write. Returns the bytes received.
    std::int64_t ReceiveStream(Stream& stream);
    // SendStream and ReceiveStream add each chunk they move to `progress`
    // (null: nothing counted).
    void CountInto(TransferProgress* progress) { progress_ = progress; }

    // Closes the connection (both directions end; the peer sees the close).
    void Disconnect();
    // The same from any thread: a thread blocked reading wakes and fails.
    void Shutdown();
    // Frees the descriptor (owner only); the connection can be opened again.
    void Close();

private:
    // Receives once into the input buffer. False on a timeout.
    bool Fill(int timeoutMs);
    void ThrowIfPeerClosed();
    [[noreturn]] void RaiseSendError(int error);

    Socket socket_;
    TcpTransport tcp_{socket_};
    Transport* transport_ = &tcp_;  // changed under writeLock_ by the owner only
    std::size_t receiveChunk_;
    std::size_t sendChunk_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> peerClosed_{false};
    bool readTimedOut_ = false;
    std::string input_;
    std::size_t searched_ = 0;  // bytes of the input buffer already searched for LF
    std::mutex writeLock_;
    TransferProgress* progress_ = nullptr;
};

}  // namespace corvane::ftp

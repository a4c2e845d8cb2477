#pragma once
// TIdTCPConnection: a buffered TCP connection with line reading, whole
// writes and stream transfers. TIdTCPServerConnection is its server-side
// form (an accepted control connection).
//
// Threads: one reader (the owner) calls the Read functions. Writes may come
// from several threads (the session thread's replies, the transfer thread's
// final reply, the application's raw text): they are serialised by the
// connection's write lock, so each write goes out whole and reply lines
// never interleave. DisconnectSocket() may be called from any thread; the
// descriptor itself is freed only when the connection object is destroyed.

#include "ftp/rfc_reply.h"
#include "ftp/socket_handle.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ftp {

class TIdStream;

enum class TIdMaxLineAction { maException, maSplit };

class TIdTCPConnection {
public:
    TIdTCPConnection() = default;
    virtual ~TIdTCPConnection() = default;
    TIdTCPConnection(const TIdTCPConnection&) = delete;
    TIdTCPConnection& operator=(const TIdTCPConnection&) = delete;

    int ReadTimeout = 0;  // milliseconds, 0 = no limit
    int MaxLineLength = 16384;  // 0 = no limit
    TIdMaxLineAction MaxLineAction = TIdMaxLineAction::maException;
    int RecvBufferSize = 32768;
    int SendBufferSize = 32768;

    // The socket and its addresses (Binding().PeerIP is the client's address).
    TIdSocketHandle& Binding() { return socket_; }
    const TIdSocketHandle& Binding() const { return socket_; }

    bool Connected() const { return connected_.load(); }
    // Marks a freshly accepted or connected socket as connected.
    void Open();

    // Reads one line ended by `terminator` (empty = LF; with LF a CR before
    // it is dropped too). `timeoutMs` -1 = ReadTimeout; `maxLength` -1 =
    // MaxLineLength. On a timeout returns an empty line and sets
    // ReadLnTimedOut(). Raises EIdReadLnMaxLineLengthExceeded,
    // EIdConnClosedGracefully (the peer closed before a full line came),
    // EIdNotConnected, EIdSocketError.
    std::string ReadLn(std::string_view terminator = "\n", int timeoutMs = -1, int maxLength = -1);
    bool ReadLnTimedOut() const { return readLnTimedOut_; }

    // Sends every byte before returning; raises EIdNotConnected or
    // EIdSocketError (10053, 10054, 10058 also close the connection).
    void WriteBuffer(const void* data, std::size_t size);
    void Write(std::string_view text) { WriteBuffer(text.data(), text.size()); }
    // Sends what the socket's buffer takes at once, without waiting; the
    // count sent (possibly 0). Raises like WriteBuffer on a failed send.
    std::size_t WriteNoWait(const void* data, std::size_t size);
    void WriteLn(std::string_view text);
    // Writes the reply's wire form in one write; a reply that does not exist
    // writes nothing.
    void WriteRFCReply(const TIdRFCReply& reply);
    // Writes a response list (lines, dot-stuffed, and a closing dot).
    void WriteRFCStrings(const std::vector<std::string>& lines);

    // Sends the stream from its position to its end: a stream with a native
    // file handle goes through sendfile, others in SendBufferSize chunks.
    // Returns the bytes sent.
    std::int64_t WriteStream(TIdStream& stream);
    // Receives until the peer closes, writing each chunk at the stream's
    // position. Returns the bytes received.
    std::int64_t ReadStream(TIdStream& stream);

    // If the peer has closed, closes the connection; then, when it is closed
    // with nothing buffered and `raise` is set, raises
    // EIdConnClosedGracefully.
    void CheckForDisconnect(bool raise = true, bool ignoreBuffer = false);

    // Closes the connection (both directions end; the peer sees the close).
    void Disconnect();
    // Ends both directions of the socket only; safe from any thread, and a
    // thread blocked reading on it wakes and fails.
    void DisconnectSocket();

    bool InputBufferEmpty() const { return inputBuffer_.empty(); }

private:
    // Receives once into the input buffer. Returns false on a timeout.
    bool ReadFromStack(int timeoutMs);
    void RaiseSendError(int error);

    TIdSocketHandle socket_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> peerClosed_{false};
    bool readLnTimedOut_ = false;
    std::string inputBuffer_;
    std::size_t searched_ = 0;  // bytes of the input buffer already searched
    std::mutex writeLock_;
};

class TIdTCPServerConnection : public TIdTCPConnection {};

}  // namespace corvane::ftp

#pragma once
// Stream: the bytes of one transfer. The application hands the engine a
// stream from Handler::RetrieveFile or Handler::StoreFile; the engine owns
// it from then on and frees it when the transfer ends or cannot start, so a file behind
// it is closed at once.
//
// A stream is used by one thread at a time: the session thread until the
// transfer starts, then the transfer thread, which also frees it (so its
// destructor, closing the file, runs there). A small download that the
// socket takes whole at once is read and freed on the session thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::ftp {

class Stream {
public:
    virtual ~Stream() = default;

    // Reads up to `size` bytes at the position and advances it; 0 at the
    // end. Raises (any std::exception) on a read failure.
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    // Writes all `size` bytes at the position and advances it; raises on
    // failure (a full disk, say), which fails the transfer with 426.
    virtual void Write(const void* buffer, std::size_t size) = 0;

    virtual std::int64_t Position() const = 0;
    // Moves the position; a position beyond the end is allowed (reads then
    // give 0 bytes).
    virtual void Seek(std::int64_t position) = 0;
    virtual std::int64_t Size() const = 0;
    // Grows (pre-sizing an upload) or cuts the stream. Raises StorageFull
    // when the disk cannot hold the size asked for (the stream is then as it
    // was), any std::exception on another failure.
    virtual void SetSize(std::int64_t size) = 0;

    // The open file behind the stream, or -1. When it is a file descriptor
    // readable with pread semantics, downloads may go through sendfile from it,
    // starting at Position(), and Seek() is called with the end position.
    virtual int ReadDescriptor() const { return -1; }
    // The open file behind the stream when it may be written with pwrite
    // semantics, or -1. Uploads then go from the socket straight into it at
    // Position(), and Seek() is called with the position after the last
    // byte written. The zero-copy paths are taken only where the transport
    // allows them (a plain TCP connection does).
    virtual int WriteDescriptor() const { return -1; }
};

// A stream over bytes in memory; used by tests and for generated content.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t size) override;
    void Write(const void* buffer, std::size_t size) override;
    std::int64_t Position() const override { return position_; }
    void Seek(std::int64_t position) override { position_ = position < 0 ? 0 : position; }
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    void SetSize(std::int64_t size) override;

    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::int64_t position_ = 0;
};

}  // namespace corvane::ftp

#pragma once
// The engine's stream over an open file: what a download or an upload hands
// to the engine. Read and write failures become exceptions, which fail the
// transfer; the descriptor is offered for sendfile.
//
// Threads: used by one thread at a time (the session thread, then the
// transfer thread), as the engine's streams are.

#include <memory>

#include "ftp/stream.h"
#include "platform/file_stream.h"

namespace corvane::session {

class TransferStream : public ftp::Stream {
public:
    explicit TransferStream(std::unique_ptr<platform::FileStream> file) : file_(std::move(file)) {}

    std::size_t Read(void* buffer, std::size_t size) override;
    void Write(const void* buffer, std::size_t size) override;
    std::int64_t Position() const override { return file_->Position(); }
    void Seek(std::int64_t position) override { file_->Seek(position); }
    std::int64_t Size() const override;
    void SetSize(std::int64_t size) override;
    int ReadDescriptor() const override { return file_->Descriptor(); }
    // Streams for uploads are opened for writing; a download's read-only
    // descriptor is never written through this.
    int WriteDescriptor() const override { return file_->Descriptor(); }

private:
    std::unique_ptr<platform::FileStream> file_;
};

}  // namespace corvane::session

/*
 * Wraps a platform file for the engine so that failed reads, writes and size queries or changes
 * become exceptions. A full disk or an exhausted quota becomes ftp::StorageFull, so it can be told
 * apart from other write failures.
 */
#include "session/transfer_stream.h"

#include <cerrno>
#include <stdexcept>

#include "ftp/errors.h"

namespace corvane::session {

std::size_t TransferStream::Read(void* buffer, std::size_t size) {
    const long n = file_->Read(buffer, size);
    if (n < 0) throw std::runtime_error("Cannot read file");
    return static_cast<std::size_t>(n);
}

void TransferStream::Write(const void* buffer, std::size_t size) {
    if (file_->Write(buffer, size)) return;
    // errno is read right after the failed call, before anything else can change it.
    if (errno == ENOSPC || errno == EDQUOT) throw ftp::StorageFull();
    throw std::runtime_error("Cannot write file");
}

std::int64_t TransferStream::Size() const {
    const std::int64_t size = file_->Size();
    if (size < 0) throw std::runtime_error("Cannot read file size");
    return size;
}

void TransferStream::SetSize(std::int64_t size) {
    if (file_->SetSize(size)) return;
    if (errno == ENOSPC || errno == EDQUOT) throw ftp::StorageFull();
    throw std::runtime_error("Cannot change file size");
}

}  // namespace corvane::session

/*
 * TcpTransport hands each byte-moving call to the platform socket call on its socket's descriptor,
 * so counts, -1 and `error` come back unchanged; the base SendFile refuses with EOPNOTSUPP.
 */
#include "ftp/transport.h"

#include <cerrno>

#include "ftp/socket.h"
#include "platform/socket.h"

namespace corvane::ftp {

long TcpTransport::Receive(void* data, std::size_t size, int& error) {
    return platform::ReceiveSocket(socket_.Descriptor(), data, size, error);
}

long TcpTransport::Send(const void* data, std::size_t size, int& error) {
    return platform::SendSocket(socket_.Descriptor(), data, size, error);
}

long TcpTransport::SendNoWait(const void* data, std::size_t size, int& error) {
    return platform::SendSocketNoWait(socket_.Descriptor(), data, size, error);
}

// Any transport that does not override this gets -1 for every call, and `offset` is left as it
// was.
long Transport::SendFile(int, std::int64_t&, std::size_t, int& error) {
    error = EOPNOTSUPP;
    return -1;
}

long TcpTransport::SendFile(int file, std::int64_t& offset, std::size_t count, int& error) {
    return platform::SendFileToSocket(socket_.Descriptor(), file, offset, count, error);
}

}  // namespace corvane::ftp

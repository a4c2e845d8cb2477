#include "ftp/transport.h"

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

}  // namespace corvane::ftp

#include "ftp/socket_handle.h"

#include "ftp/id_exceptions.h"
#include "platform/socket.h"
#include "platform/socket_error.h"

namespace corvane::ftp {

namespace se = platform::socket_error;

TIdSocketHandle::~TIdSocketHandle() { CloseSocket(); }

void TIdSocketHandle::AllocateSocket(const std::string& forIP) {
    CloseSocket();
    int fd = platform::kNoSocket;
    if (int error = platform::CreateStreamSocket(fd, forIP.empty() ? IP : forIP)) throw EIdSocketError(error);
    fd_ = fd;
}

void TIdSocketHandle::SetReuseAddress() {
    if (int error = platform::SetReuseAddress(Handle(), true)) throw EIdSocketError(error);
}

void TIdSocketHandle::SetNoDelay() { platform::SetNoDelay(Handle(), true); }

void TIdSocketHandle::Bind() {
    if (Port != 0 || (ClientPortMin == 0 && ClientPortMax == 0)) {
        const int error = platform::BindSocket(Handle(), IP, Port);
        if (error == se::kAddressInUse) throw EIdCouldNotBindSocket();
        if (error != 0) throw EIdSocketError(error);
    } else {
        if (ClientPortMax < ClientPortMin) throw EIdInvalidPortRange(ClientPortMin, ClientPortMax);
        bool bound = false;
        int port = ClientPortMax;
        for (; port >= ClientPortMin && !bound; --port) {
            bound = platform::BindSocket(Handle(), IP, static_cast<std::uint16_t>(port)) == 0;
        }
        if (!bound) throw EIdCanNotBindPortInRange(ClientPortMin, ClientPortMax);
        Port = static_cast<std::uint16_t>(port + 1);
    }
    // Only a port left to the system, or an address not given, has to be
    // asked for; a bound address and port are what was asked.
    if (Port == 0 || IP.empty()) UpdateBindingLocal();
}

void TIdSocketHandle::Listen(int backlog) {
    if (int error = platform::ListenSocket(Handle(), backlog)) throw EIdSocketError(error);
}

bool TIdSocketHandle::Accept(TIdSocketHandle& client) {
    int fd = platform::kNoSocket;
    platform::SocketAddress peer;
    const int error = platform::AcceptSocket(Handle(), fd, peer);
    // A listener that is shut down or closed under the waiting thread reports
    // one of these; it means "no connection", not a failure.
    if (error == se::kInterrupted || error == se::kNotSocket || error == se::kInvalidArgument) return false;
    if (error != 0) throw EIdSocketError(error);
    client.CloseSocket();
    client.fd_ = fd;
    client.PeerIP = peer.ip;
    client.PeerPort = peer.port;
    // A listener bound to one address accepts on that address and port;
    // any other has to ask which address the client reached.
    if (platform::IsSingleAddress(IP) && Port != 0) {
        client.IP = IP;
        client.Port = Port;
    } else {
        client.UpdateBindingLocal();
    }
    return true;
}

void TIdSocketHandle::Connect(const std::string& host, std::uint16_t port, int timeoutMs) {
    std::string ip;
    if (!platform::ResolveHost(host, ip)) throw EIdSocketError(se::kHostNotFound);
    if (!HandleAllocated()) AllocateSocket(ip);
    if (int error = platform::ConnectSocket(Handle(), ip, port, timeoutMs)) throw EIdSocketError(error);
    UpdateBindingLocal();
    UpdateBindingPeer();
}

bool TIdSocketHandle::Readable(int timeoutMs) {
    int error = 0;
    const int ready = platform::WaitReadable(Handle(), timeoutMs, error);
    if (ready < 0) throw EIdSocketError(error);
    return ready > 0;
}

void TIdSocketHandle::Shutdown() { platform::ShutdownSocket(fd_.load()); }

void TIdSocketHandle::CloseSocket() {
    const int fd = fd_.exchange(platform::kNoSocket);
    platform::CloseSocket(fd);
}

void TIdSocketHandle::UpdateBindingLocal() {
    platform::SocketAddress address;
    if (platform::LocalAddressOf(Handle(), address) == 0) {
        IP = address.ip;
        Port = address.port;
    }
}

void TIdSocketHandle::UpdateBindingPeer() {
    platform::SocketAddress address;
    if (platform::PeerAddressOf(Handle(), address) == 0) {
        PeerIP = address.ip;
        PeerPort = address.port;
    }
}

}  // namespace corvane::ftp

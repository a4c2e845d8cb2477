#include "instance_handoff.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

namespace corvane::platform {

namespace {

constexpr int kConnectWaitMs = 2000;
// Reloading an account is quick; showing the options window lasts as long as
// the user keeps it open, so that wait is only ended by the peer going away.
constexpr int kReloadWaitMs = 30000;

QByteArray RequestLine(InstanceRequest request) {
    return request == InstanceRequest::kReloadAnonymous ? "reload anonymous\n" : "show options\n";
}

bool PeerIs(const QLocalSocket& socket, uid_t trustedUser) {
    const std::optional<uid_t> peer = PeerUserId(static_cast<int>(socket.socketDescriptor()));
    return peer && *peer == trustedUser;
}

// Connects `socket` to the data folder's instance and checks that a process
// of `trustedUser` holds it.
bool ConnectToInstance(QLocalSocket& socket, const std::string& dataFolder, uid_t trustedUser) {
    const std::optional<std::string> path = InstanceSocketPath(dataFolder);
    if (!path) return false;
    socket.connectToServer(QString::fromStdString(*path));
    return socket.waitForConnected(kConnectWaitMs) && PeerIs(socket, trustedUser);
}

class LocalInstanceServer final : public InstanceServer {
public:
    LocalInstanceServer(std::unique_ptr<QLocalServer> server, uid_t trustedUser)
        : server_(std::move(server)), trustedUser_(trustedUser) {
        QObject::connect(server_.get(), &QLocalServer::newConnection, [this] { AcceptAll(); });
    }

    void SetHandler(std::function<void(InstanceRequest)> handler) override { handler_ = std::move(handler); }

private:
    void AcceptAll() {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            if (!PeerIs(*socket, trustedUser_)) {
                // Another user's process: no request of it is ever handled.
                socket->abort();
                socket->deleteLater();
                continue;
            }
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { Serve(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void Serve(QLocalSocket* socket) {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine(256);
            if (line == RequestLine(InstanceRequest::kReloadAnonymous)) {
                Handle(InstanceRequest::kReloadAnonymous);
            } else if (line == RequestLine(InstanceRequest::kShowOptions)) {
                Handle(InstanceRequest::kShowOptions);
            }
            // The reply tells the sender the request was handled (or ignored).
            socket->write("done\n");
            socket->flush();
        }
    }

    void Handle(InstanceRequest request) {
        if (handler_) handler_(request);
    }

    std::unique_ptr<QLocalServer> server_;
    const uid_t trustedUser_;
    std::function<void(InstanceRequest)> handler_;
};

}  // namespace

std::string InstanceNameFor(const std::string& dataFolder) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(dataFolder), QCryptographicHash::Sha1);
    return "corvane-ftpserver-" + hash.toHex().left(16).toStdString();
}

std::optional<std::string> InstanceSocketPath(const std::string& dataFolder) {
    const std::optional<std::string> folder = PrivateRuntimeFolder();
    if (!folder) return std::nullopt;
    return *folder + "/" + InstanceNameFor(dataFolder);
}

bool RunningInstanceExists(const std::string& dataFolder, uid_t trustedUser) {
    QLocalSocket socket;
    return ConnectToInstance(socket, dataFolder, trustedUser);
}

std::unique_ptr<InstanceServer> BecomePrimaryInstance(const std::string& dataFolder, uid_t trustedUser) {
    const std::optional<std::string> path = InstanceSocketPath(dataFolder);
    if (!path) return nullptr;
    // Listening replaces a socket file that is already there, live or not, so
    // ask first whether an instance of ours answers on it.
    if (RunningInstanceExists(dataFolder, trustedUser)) return nullptr;
    const QString name = QString::fromStdString(*path);
    QLocalServer::removeServer(name);  // a file left by an instance that died, or not ours
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) return nullptr;
    return std::make_unique<LocalInstanceServer>(std::move(server), trustedUser);
}

bool SendToRunningInstance(const std::string& dataFolder, InstanceRequest request, uid_t trustedUser) {
    QLocalSocket socket;
    if (!ConnectToInstance(socket, dataFolder, trustedUser)) return false;
    socket.write(RequestLine(request));
    if (!socket.waitForBytesWritten(kConnectWaitMs)) return false;
    const int wait = request == InstanceRequest::kReloadAnonymous ? kReloadWaitMs : -1;
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState) return false;
        if (!socket.waitForReadyRead(wait)) return false;
    }
    return socket.readLine(64) == "done\n";
}

}  // namespace corvane::platform

// The FTP service: the engine's server with every event wired to the
// session handlers, started and stopped by the application.

#include "session/ftp_service.h"

#include <mutex>

#include "ftp/ftp_server.h"
#include "ftp/id_exceptions.h"
#include "session/files.h"
#include "session/folders.h"
#include "session/login.h"
#include "session/tracking.h"

namespace corvane::session {

namespace {

// The engine's server with a greeting that may change while clients
// connect: each new session reads it under a lock of its own.
class ServiceServer : public ftp::TIdFTPServer {
public:
    ~ServiceServer() override { StopAndWaitForSessions(); }

    void SetGreetingLine(const std::string& line) {
        std::lock_guard lock(greetingLock_);
        greeting_ = line;
    }

protected:
    void SendGreeting(ftp::TIdPeerThread& thread) override {
        ftp::TIdRFCReply greeting;
        {
            std::lock_guard lock(greetingLock_);
            greeting.SetReply(220, greeting_);
        }
        thread.Connection().WriteRFCReply(greeting);
    }

private:
    std::mutex greetingLock_;
    std::string greeting_ = "Ready.";
};

// Socket error texts end with a line break before the system's text.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    std::string clean;
    for (char c : text) {
        if (c != ' ' || clean.empty() || clean.back() != ' ') clean.push_back(c);
    }
    return clean;
}

class FtpServiceImpl final : public FtpService {
public:
    explicit FtpServiceImpl(UiBridge& ui) : ui_(ui) { Wire(); }

    void Start(int port, int maxConnections) override {
        if (server_.Active()) Stop();
        server_.Bindings.Clear();
        server_.Bindings.Add({}, static_cast<std::uint16_t>(port));
        server_.DefaultPort = port;
        server_.ListenQueue = maxConnections > 0 ? maxConnections : 15;
        server_.MaxConnections = maxConnections > 0 ? maxConnections : 0;
        try {
            server_.SetActive(true);
        } catch (const std::exception& e) {
            throw FtpStartError("Port " + std::to_string(port) + ": " + OneLine(e.what()));
        }
    }

    void Stop() override {
        try {
            server_.SetActive(false);
        } catch (const ftp::EIdTerminateThreadTimeout&) {
            // Inactive all the same; the last sessions end on their own.
        }
    }

    bool Active() const override { return server_.Active(); }

    int ListeningPort() const override {
        return server_.Active() && server_.Bindings.Count() > 0 ? server_.Bindings[0].Port : 0;
    }

    void SetGreeting(const std::string& line) override { server_.SetGreetingLine(line); }

    std::vector<ActiveConnectionRow> ActiveConnections(bool sortByFolder, bool descending) const override {
        return ActiveRows(server_, sortByFolder, descending);
    }

    void Kick(const std::string& host) override {
        KickAddress(server_, host);
        ui_.RequestConnectionPagesRefresh();
    }

private:
    void Wire();

    UiBridge& ui_;
    ServiceServer server_;
};

void FtpServiceImpl::Wire() {
    UiBridge& ui = ui_;
    ServiceServer& s = server_;
    s.SetEmulateSystem(ftp::TIdFTPSystems::ftpsUNIX);
    s.AllowAnonymousLogin = false;
    s.OnUserLogin = [&ui](Session& session, const std::string& user, const std::string& password, bool& ok) {
        UserLogin(ui, session, user, password, ok);
    };
    s.OnChangeDirectory = [&ui](Session& session, std::string& dir) { ChangeDirectory(ui, session, dir); };
    s.OnListDirectory = [&ui](Session& session, const std::string& path, ftp::TIdFTPListItems& listing) {
        ListDirectory(ui, session, path, listing);
    };
    s.OnGetFileSize = [&ui](Session& session, const std::string& path, std::int64_t& size) {
        GetFileSize(ui, session, path, size);
    };
    s.OnRetrieveFile = [&ui](Session& session, const std::string& path, std::unique_ptr<ftp::TIdStream>& stream) {
        RetrieveFile(ui, session, path, stream);
    };
    s.OnStoreFile = [&ui](Session& session, std::string& path, std::unique_ptr<ftp::TIdStream>& stream, bool append,
                          bool unique) { StoreFile(ui, session, path, stream, append, unique); };
    s.OnDeleteFile = [&ui](Session& session, const std::string& path) { DeleteFile(ui, session, path); };
    s.OnRenameFile = [&ui](Session& session, const std::string& from, const std::string& to) {
        RenameFile(ui, session, from, to);
    };
    s.OnMakeDirectory = [&ui](Session& session, std::string& dir) { MakeDirectory(ui, session, dir); };
    s.OnRemoveDirectory = [&ui](Session& session, std::string& dir) { RemoveDirectory(ui, session, dir); };
    s.OnDisconnect = [&ui](Session& session) { Disconnect(ui, session); };
    // Errors on a session thread are neither shown nor recorded, and
    // nothing runs before a command; both are connected all the same.
    s.OnException = [](Session&, const std::exception&) {};
    s.OnBeforeCommandHandler = [](ftp::TIdFTPServer&, const std::string&, Session&) {};
}

}  // namespace

std::unique_ptr<FtpService> CreateFtpService(UiBridge& ui) { return std::make_unique<FtpServiceImpl>(ui); }

}  // namespace corvane::session

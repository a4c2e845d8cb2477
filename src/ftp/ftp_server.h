#pragma once
// TIdFTPServer: the FTP server (RFC 959) on top of TIdTCPServer. It keeps
// per-client state in TIdFTPServerThread, fills the command table, and hands
// every file-system decision to the application through its events. It
// never touches the disk and knows nothing of accounts.
//
// How the application uses it:
// - Set the properties and events below, then SetActive(true). Everything
//   is read-only while active; SetActive(false) and SetActive(true) again
//   reuse the same command table.
// - Events run on the session thread of the client concerned, with no
//   engine lock held; handlers that touch shared application state lock it
//   themselves. A handler may throw: for CWD, CDUP, RETR, STOR, STOU and
//   APPE the client then gets "550 <message>" and the session goes on; for
//   other commands the exception reaches OnException and the session ends.
// - A handler may answer a command itself with session.OverrideReply().
// - Streams handed over in OnRetrieveFile / OnStoreFile become the engine's;
//   it frees them when the transfer ends or cannot start.
// - Sessions() and DisconnectPeer() serve the connection pages from any
//   thread.

#include "ftp/ftp_list.h"
#include "ftp/ftp_server_thread.h"
#include "ftp/stream.h"
#include "ftp/tcp_server.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::ftp {

enum class TIdFTPSystems { ftpsOther, ftpsDOS, ftpsUNIX, ftpsVAX };

// A snapshot of one live session for the connection pages.
struct TIdFTPSessionInfo {
    std::string PeerIP;
    std::uint16_t PeerPort = 0;
    std::string UserName;
    std::string WorkingDir;
    bool LoggedIn = false;
};

// Flags of TIdCommandHandler::Checks for the FTP command table.
namespace ftp_check {
inline constexpr unsigned kNeedsLogin = 1;             // 530 "Not logged in." before login
inline constexpr unsigned kAllowedDuringTransfer = 2;  // others get no answer while a transfer runs
inline constexpr unsigned kNeedsDataChannel = 4;       // 425 "Use PORT or PASV first." without one
}  // namespace ftp_check

class TIdFTPServer : public TIdTCPServer {
public:
    using Session = TIdFTPServerThread;

    TIdFTPServer();
    ~TIdFTPServer() override;  // deactivates and waits for every session to end

    // --- properties (set before activation) ---
    int DefaultDataPort = 20;  // kept for the record: data connections use free ports
    // Passive listeners bind a free port chosen by the system, or one from
    // this range when both are set.
    std::uint16_t PassivePortMin = 0;
    std::uint16_t PassivePortMax = 0;
    // Bound on waiting for a data connection (accept or connect).
    int DataConnectionTimeout = 30000;
    // Receive chunk of uploads, send chunk of non-file streams.
    int DataRecvBufferSize = 262144;
    int DataSendBufferSize = 32768;

    std::vector<std::string> AnonymousAccounts{"anonymous", "ftp", "guest"};
    bool AllowAnonymousLogin = false;
    bool AnonymousPassStrictCheck = true;
    TIdFTPSystems EmulateSystem() const { return emulateSystem_; }
    // Also switches SystemType when it holds one of the two stock texts.
    void SetEmulateSystem(TIdFTPSystems value);
    std::string SystemType = "WIN32";
    std::vector<std::string> HelpReply;

    // --- FTP events (set before activation; session thread) ---
    std::function<void(Session&, const std::string& user, const std::string& password, bool& authenticated)>
        OnUserLogin;
    std::function<void(Session&)> OnAfterUserLogin;
    std::function<void(Session&, std::string& directory)> OnChangeDirectory;
    std::function<void(Session&, const std::string& path, TIdFTPListItems& listing)> OnListDirectory;
    std::function<void(Session&, std::string& directory)> OnMakeDirectory;
    std::function<void(Session&, std::string& directory)> OnRemoveDirectory;
    std::function<void(Session&, const std::string& path)> OnDeleteFile;
    std::function<void(Session&, const std::string& from, const std::string& to)> OnRenameFile;
    // Hand over a stream positioned anywhere; the engine seeks to the
    // restart offset. Leaving it empty answers 550.
    std::function<void(Session&, const std::string& path, std::unique_ptr<TIdStream>& stream)> OnRetrieveFile;
    // `append`: APPE (the engine writes at the end). `unique`: STOU: create
    // the file without replacing an existing one; the handler may change
    // `path` to the name it created, whose last part the client is told in
    // "150 FILE: name".
    std::function<void(Session&, std::string& path, std::unique_ptr<TIdStream>& stream, bool append, bool unique)>
        OnStoreFile;
    std::function<void(Session&, const std::string& path, std::int64_t& size)> OnGetFileSize;
    std::function<void(Session&, std::string& ip, std::uint16_t& port)> OnPASV;
    std::function<std::string(const TIdFTPListItem&)> OnGetCustomListFormat;

    // --- session events, typed for FTP (they replace the plain server's) ---
    std::function<void(Session&)> OnConnect;
    std::function<void(Session&)> OnDisconnect;
    std::function<void(Session&, const std::exception&)> OnException;
    std::function<void(TIdFTPServer&, const std::string& line, Session&)> OnBeforeCommandHandler;
    std::function<void(TIdFTPServer&, Session&)> OnAfterCommandHandler;

    // --- sessions (any thread) ---
    std::vector<TIdFTPSessionInfo> Sessions() const;
    void ForEachSession(const std::function<void(Session&)>& visit) const;

protected:
    void InitializeCommandHandlers() override;
    std::unique_ptr<TIdPeerThread> CreatePeerThread(std::unique_ptr<TIdTCPServerConnection> connection) override;
    bool CheckCommand(TIdCommand& command) override;
    void NormalizeLine(std::string& line) override;
    void DoConnect(TIdPeerThread& thread) override;
    void DoDisconnect(TIdPeerThread& thread) override;
    void DoException(TIdPeerThread& thread, const std::exception& e) override;
    void DoBeforeCommandHandler(const std::string& line, TIdPeerThread& thread) override;
    void DoAfterCommandHandler(TIdPeerThread& thread) override;

private:
    friend struct FtpCommands;
    TIdFTPSystems emulateSystem_ = TIdFTPSystems::ftpsDOS;
    std::vector<std::string> helpAtActivation_;
};

}  // namespace corvane::ftp

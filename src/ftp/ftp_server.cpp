/*
 * Runs the FTP server on top of the TCP server. The constructor seeds the command table, and
 * CreatePeerThread turns each accepted connection into a TIdFTPServerThread, which is what makes
 * the casts to Session below hold. CheckCommand gates each command by its Checks flags before the
 * command runs. NormalizeLine strips Telnet control bytes from a received line, and the Do* hooks
 * pass the TCP server's session notices on to the FTP-typed events when those are set.
 */
#include "ftp/ftp_server.h"

#include "platform/text.h"

namespace corvane::ftp {

TIdFTPServer::TIdFTPServer() {
    DefaultPort = 21;
    Greeting.SetReply(220, "Ready.");
    // Stored entries that come before the FTP table: "OPTS UTF8" is answered
    // before login; the two disabled rename entries never match.
    TIdCommandHandler opts;
    opts.Command = "OPTS UTF8";
    opts.ReplyNormal.SetReply(502, "Command not implemented on this server.");
    TIdCommandHandler rnfr;
    rnfr.Command = "RNFR";
    rnfr.Enabled = false;
    rnfr.ReplyNormal.SetReply(350, "Ready for RNTO.");
    rnfr.Response = {"350 normal"};
    TIdCommandHandler rnto;
    rnto.Command = "RNTO";
    rnto.Enabled = false;
    rnto.ReplyNormal.SetReply(250, "Rename succesful.");
    rnto.Response = {"temp111"};
    for (TIdCommandHandler* h : {&opts, &rnfr, &rnto}) {
        // Each entry is numbered by the table's size at the moment it is added, so on an empty
        // table the three become TIdCommandHandler0, 1 and 2.
        h->Name = "TIdCommandHandler" + std::to_string(CommandHandlers.size());
        CommandHandlers.push_back(std::move(*h));
    }
}

// Waiting here, before the members are destroyed, keeps the events and properties that session
// threads read alive until the last session has ended.
TIdFTPServer::~TIdFTPServer() { StopAndWaitForSessions(); }

void TIdFTPServer::SetEmulateSystem(TIdFTPSystems value) {
    emulateSystem_ = value;
    // The comparison ignores case, and the initial "WIN32" matches neither text, so it stays as
    // set; ftpsOther never changes the text. Example: "unix type: l8." with ftpsDOS becomes
    // "Windows 9x/NT.".
    const bool stock = platform::EqualsNoCase(SystemType, "Windows 9x/NT.") ||
                       platform::EqualsNoCase(SystemType, "UNIX type: L8.");
    if (!stock) return;
    if (value == TIdFTPSystems::ftpsDOS) SystemType = "Windows 9x/NT.";
    if (value == TIdFTPSystems::ftpsUNIX || value == TIdFTPSystems::ftpsVAX) SystemType = "UNIX type: L8.";
}

std::unique_ptr<TIdPeerThread> TIdFTPServer::CreatePeerThread(std::unique_ptr<TIdTCPServerConnection> connection) {
    return std::make_unique<TIdFTPServerThread>(*this, std::move(connection));
}

bool TIdFTPServer::CheckCommand(TIdCommand& command) {
    auto& session = static_cast<TIdFTPServerThread&>(command.Thread);
    const unsigned checks = command.CommandHandler.Checks;
    // Drops any override still pending, so a reply a handler sets answers only the command during
    // which it was set.
    session.TakeReplyOverride();
    // RNTO must follow RNFR directly.
    if (!platform::EqualsNoCase(command.CommandHandler.Command, "RNTO")) session.RenameFrom.clear();
    if (checks & ftp_check::kNeedsLogin) {
        if (!session.LoggedIn()) {
            command.Reply.SetReply(530, "Not logged in.");
            return false;
        }
        // Only commands that need login are held back while a transfer runs, and those get no
        // answer at all rather than an error.
        if (session.TransferRunning() && !(checks & ftp_check::kAllowedDuringTransfer)) {
            command.SuppressReply();
            return false;
        }
    }
    if (checks & ftp_check::kNeedsDataChannel) {
        const TIdDataChannelThread* channel = session.DataChannel();
        if (channel == nullptr || !channel->Usable()) {
            command.Reply.SetReply(425, "Use PORT or PASV first.");
            return false;
        }
    }
    return true;
}

void TIdFTPServer::NormalizeLine(std::string& line) {
    // A client that interrupts a transfer may put Telnet "interrupt process"
    // and "synch" bytes before ABOR; they are not part of the command.
    if (line.empty() || static_cast<unsigned char>(line[0]) != 0xFF) return;
    // Every byte from 0xF0 up is skipped, so 0xFF 0xF4 0xFF 0xF2 before "ABOR" leaves "ABOR"; a
    // line made only of such bytes becomes empty.
    std::size_t skip = 0;
    while (skip < line.size() && static_cast<unsigned char>(line[skip]) >= 0xF0) ++skip;
    line.erase(0, skip);
}

void TIdFTPServer::DoConnect(TIdPeerThread& thread) {
    if (OnConnect) OnConnect(static_cast<Session&>(thread));
}

void TIdFTPServer::DoDisconnect(TIdPeerThread& thread) {
    if (OnDisconnect) OnDisconnect(static_cast<Session&>(thread));
}

void TIdFTPServer::DoException(TIdPeerThread& thread, const std::exception& e) {
    if (OnException) OnException(static_cast<Session&>(thread), e);
}

void TIdFTPServer::DoBeforeCommandHandler(const std::string& line, TIdPeerThread& thread) {
    if (OnBeforeCommandHandler) OnBeforeCommandHandler(*this, line, static_cast<Session&>(thread));
}

void TIdFTPServer::DoAfterCommandHandler(TIdPeerThread& thread) {
    if (OnAfterCommandHandler) OnAfterCommandHandler(*this, static_cast<Session&>(thread));
}

std::vector<TIdFTPSessionInfo> TIdFTPServer::Sessions() const {
    std::vector<TIdFTPSessionInfo> sessions;
    ForEachThread([&sessions](TIdPeerThread& thread) {
        const auto& session = static_cast<const Session&>(thread);
        // A copy taken now: the name and directory are read under the session's lock and LoggedIn
        // atomically, so the values may be out of date once returned.
        sessions.push_back({session.PeerIP(), session.PeerPort(), session.UserName(), session.WorkingDir(),
                            session.LoggedIn()});
    });
    return sessions;
}

void TIdFTPServer::ForEachSession(const std::function<void(Session&)>& visit) const {
    ForEachThread([&visit](TIdPeerThread& thread) { visit(static_cast<Session&>(thread)); });
}

}  // namespace corvane::ftp

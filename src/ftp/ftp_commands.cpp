// The FTP command table and its handlers. The table is data: each entry
// names its command word, the checks that run before it (TIdFTPServer::
// CheckCommand), the reply code an exception from the application becomes,
// and the handler, which then only does the work.

#include "ftp/ftp_path.h"
#include "ftp/ftp_server.h"
#include "ftp/id_exceptions.h"

#include <array>
#include <charconv>
#include <random>

namespace corvane::ftp {

using namespace ftp_check;

namespace {

// Reply texts shared by several handlers below.
const char* const kDataConnectionOpening = "File status okay; about to open data connection.";
const char* const kLocalError = "Requested action aborted: local error in processing.";
const char* const kFileActionOkay = "Requested file action okay, completed.";
const char* const kSyntaxError = "Syntax error in parameters or arguments.";

// The static_cast does no runtime check: command.Thread must really be a TIdFTPServerThread for
// every command these handlers receive.
TIdFTPServerThread& SessionOf(TIdCommand& command) { return static_cast<TIdFTPServerThread&>(command.Thread); }

// Wraps the text as it is: /pub becomes "/pub". Quote characters inside the text are left
// untouched.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Successful(const char* word) { return std::string(word) + " Command successful."; }

std::string NotImplemented(const char* word) { return Quoted(word) + " Command not implemented."; }

// Only A to Z change, and every other byte stays as it is. USER therefore compares names with the
// anonymous accounts case-insensitively for ASCII only.
std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A decimal number made of digits only; nothing else is a number here.
bool ParseDigits(std::string_view text, std::int64_t& value) {
    // At most 18 digits keeps the value below 10^18, inside int64_t, so from_chars cannot
    // overflow. Empty text, signs and spaces are refused: "+5" and " 5" are not numbers.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

// Anything that is not a plain number gives 0, so "REST abc" sets the restart offset back to zero
// rather than failing.
std::int64_t NumberOrZero(std::string_view text) {
    std::int64_t value = 0;
    return ParseDigits(text, value) ? value : 0;
}

// When the application answered the command itself, its reply replaces ours
// and the handler stops.
bool ApplyOverride(TIdCommand& command) {
    // Handlers call this right after their application event. A reply set by the event then
    // replaces the one the handler would have made, and the caller returns.
    std::optional<TIdRFCReply> reply = SessionOf(command).TakeReplyOverride();
    if (!reply) return false;
    command.Reply = std::move(*reply);
    return true;
}

// Both '/' and '\\' count as separators: "a\\b/c" gives "c". A path with no separator comes back
// whole.
std::string LastComponent(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each thread seeds its own generator once. `bound` must be positive, and the result lies in 0 to
// bound-1 (0 to 191 for STOU).
int RandomBelow(int bound) {
    thread_local std::minstd_rand generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, bound - 1)(generator);
}

}  // namespace

// The handlers are static members, so kTable can hold plain function pointers to them.
// InitializeCommandHandlers turns each table row into a TIdCommandHandler bound to the server.
struct FtpCommands {
    using Handler = void (*)(TIdFTPServer&, TIdCommand&);
    struct Entry {
        const char* word;
        unsigned checks;
        int exceptionCode;
        Handler handler;
    };

    // Only CWD and CDUP pass this separator to CombinePath. MKD, RMD, DELE and the transfer
    // commands use CombinePath's default.
    static char CwdSeparator(const TIdFTPServer& server) {
        return server.EmulateSystem() == TIdFTPSystems::ftpsDOS ? '\\' : '/';
    }

    // --- login ---

    static void USER(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        const std::string& name = command.UnparsedParams;
        // The login state is cleared first, so USER in the middle of a session logs the client out
        // even if the name is then refused.
        s.SetLoggedIn(false);
        s.Password.clear();
        const std::string lower = AsciiLower(name);
        bool anonymous = false;
        // The whole account list is scanned and an ASCII-case-insensitive match sets the flag.
        // When anonymous login is off, a matching name takes the named path like any other.
        for (const auto& account : server.AnonymousAccounts) anonymous = anonymous || AsciiLower(account) == lower;
        if (server.AllowAnonymousLogin && anonymous) {
            s.LoginKind = TIdFTPLoginKind::Anonymous;
            s.SetUserName(name);
            command.Reply.SetReply(331, "Anonymous login OK, send e-mail as password.");
            return;
        }
        s.LoginKind = TIdFTPLoginKind::Named;
        // An empty name is answered 332 with LoginKind already Named, and no new user name is
        // stored.
        if (name.empty()) {
            command.Reply.SetReply(332, "Need account for login.");
            return;
        }
        s.SetUserName(name);
        command.Reply.SetReply(331, "User name okay, need password.");
    }

    static void PASS(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        const std::string& password = command.UnparsedParams;
        switch (s.LoginKind) {
            case TIdFTPLoginKind::None: command.Reply.SetReply(503, "Login with USER first."); return;
            case TIdFTPLoginKind::Anonymous: {
                // An anonymous password must not be empty. With the strict check it must also
                // contain '@' or '.', so "guest" is refused and "me@host" is accepted.
                const bool ok = !password.empty() && (!server.AnonymousPassStrictCheck ||
                                                      password.find_first_of("@.") != std::string::npos);
                s.SetLoggedIn(ok);
                if (ok) {
                    s.Password = password;
                    command.Reply.SetReply(230, "Anonymous user logged in, proceed.");
                } else {
                    // After a refused anonymous password, LoginKind goes back to None, so a
                    // further PASS gets 503 until USER is sent again.
                    s.LoginKind = TIdFTPLoginKind::None;
                    s.Password.clear();
                    command.Reply.SetReply(530, "Not logged in.");
                }
                break;
            }
            case TIdFTPLoginKind::Named: {
                bool authenticated = false;
                // Without OnUserLogin, `authenticated` stays false and every named login is
                // answered 530.
                if (server.OnUserLogin) server.OnUserLogin(s, s.UserName(), password, authenticated);
                s.SetLoggedIn(authenticated);
                s.Password = authenticated ? password : std::string();
                command.Reply.SetReply(authenticated ? 230 : 530,
                                       authenticated ? "User logged in, proceed." : "Not logged in.");
                // An override changes only the reply. The logged-in state and the kept password
                // already follow `authenticated`.
                ApplyOverride(command);
                break;
            }
        }
        // Runs after a successful login of either kind, even when the application replaced the
        // reply.
        if (s.LoggedIn() && server.OnAfterUserLogin) server.OnAfterUserLogin(s);
    }

    static void ACCT(TIdFTPServer&, TIdCommand& command) { command.Reply.SetReply(202, NotImplemented("ACCT")); }

    static void REIN(TIdFTPServer&, TIdCommand& command) {
        SessionOf(command).ReInitialize();
        command.Reply.SetReply(220, "Service ready for new user.");
    }

    // --- directories ---

    static void CWD(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        if (!server.OnChangeDirectory) {
            command.Reply.SetReply(550, NotImplemented("CWD"));
            return;
        }
        // The working directory changes only when the event set no override, and it becomes
        // `directory` as it stands after the event.
        std::string directory = CombinePath(s.WorkingDir(), command.UnparsedParams, CwdSeparator(server));
        server.OnChangeDirectory(s, directory);
        if (ApplyOverride(command)) return;
        command.Reply.SetReply(250, Successful("CWD"));
        s.SetWorkingDir(std::move(directory));
    }

    // CDUP goes up one level from the working directory, as CWD .. does.
    static void CDUP(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        if (!server.OnChangeDirectory) {
            command.Reply.SetReply(550, NotImplemented("CWD"));
            return;
        }
        // CDUP combines the working directory with ".." and follows the same rules as CWD. Unlike
        // CWD, it stores the directory before setting its reply.
        std::string directory = CombinePath(s.WorkingDir(), "..", CwdSeparator(server));
        server.OnChangeDirectory(s, directory);
        if (ApplyOverride(command)) return;
        s.SetWorkingDir(directory);
        command.Reply.SetReply(212, Quoted(directory) + " is working directory.");
    }

    static void PWD(TIdFTPServer&, TIdCommand& command) {
        command.Reply.SetReply(257, Quoted(SessionOf(command).WorkingDir()) + " is working directory.");
    }

    static void MKD(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        if (!server.OnMakeDirectory) {
            command.Reply.SetReply(550, NotImplemented("MKD"));
            return;
        }
        // MKD answers 257 with a fixed text, not with the quoted path of the new directory.
        std::string directory = CombinePath(s.WorkingDir(), command.UnparsedParams);
        server.OnMakeDirectory(s, directory);
        if (ApplyOverride(command)) return;
        command.Reply.SetReply(257, kFileActionOkay);
    }

    static void RMD(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        if (!server.OnRemoveDirectory) {
            command.Reply.SetReply(550, NotImplemented("RMD"));
            return;
        }
        std::string directory = CombinePath(s.WorkingDir(), command.UnparsedParams);
        server.OnRemoveDirectory(s, directory);
        if (ApplyOverride(command)) return;
        command.Reply.SetReply(250, kFileActionOkay);
    }

    static void SMNT(TIdFTPServer&, TIdCommand& command) { command.Reply.SetReply(250, kFileActionOkay); }

    static void QUIT(TIdFTPServer&, TIdCommand& command) { command.Reply.SetReply(221, "Goodbye."); }

    // --- files ---

    static void DELE(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        if (!server.OnDeleteFile) {
            command.Reply.SetReply(550, "Requested file action not taken.");
            return;
        }
        // The full path is built from the working directory before the event sees it.
        server.OnDeleteFile(s, CombinePath(s.WorkingDir(), command.UnparsedParams));
        if (ApplyOverride(command)) return;
        command.Reply.SetReply(250, kFileActionOkay);
    }

    static void RNFR(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        command.Reply.SetReply(350, "Requested file action pending further information.");
        // RNFR always answers 350. Without OnRenameFile no source is stored, and RNTO then answers
        // 550 anyway.
        if (server.OnRenameFile) s.RenameFrom = CombinePath(s.WorkingDir(), command.UnparsedParams);
    }

    static void RNTO(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        if (!server.OnRenameFile) {
            command.Reply.SetReply(550, "Requested file action not taken.");
            return;
        }
        if (s.RenameFrom.empty()) {
            command.Reply.SetReply(503, "Bad sequence of commands.");
            return;
        }
        // The source is taken and cleared before the event runs, so a second RNTO gets 503 even if
        // this rename fails. clear() is needed because a moved-from string's contents are
        // unspecified.
        const std::string from = std::move(s.RenameFrom);
        s.RenameFrom.clear();
        server.OnRenameFile(s, from, CombinePath(s.WorkingDir(), command.UnparsedParams));
        if (ApplyOverride(command)) return;
        command.Reply.SetReply(250, "");
    }

    static void SIZE(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        if (!server.OnGetFileSize) {
            command.Reply.SetReply(550, NotImplemented("SIZE"));
            return;
        }
        // -1 marks "no size". An event that leaves it negative without an override gets 550.
        std::int64_t size = -1;
        server.OnGetFileSize(s, CombinePath(s.WorkingDir(), command.UnparsedParams), size);
        if (ApplyOverride(command)) return;
        if (size < 0) {
            command.Reply.SetReply(550, kLocalError);
        } else {
            command.Reply.SetReply(213, std::to_string(size));
        }
    }

    // --- transfer parameters ---

    // TYPE, MODE and STRU take one letter; `letters` lists the accepted ones.
    static bool OneLetter(TIdCommand& command, char& letter) {
        const std::string& p = command.UnparsedParams;
        // Exactly one character is required. It is upper-cased and echoed, but it is not checked
        // here: TYPE E is answered 200 and leaves TransferType as it was.
        if (p.size() != 1) {
            command.Reply.SetReply(501, kSyntaxError);
            return false;
        }
        letter = (p[0] >= 'a' && p[0] <= 'z') ? static_cast<char>(p[0] - 'a' + 'A') : p[0];
        return true;
    }

    static void TYPE(TIdFTPServer&, TIdCommand& command) {
        char letter;
        if (!OneLetter(command, letter)) return;
        auto& s = SessionOf(command);
        if (letter == 'A') s.TransferType = TIdFTPTransferType::ftASCII;
        if (letter == 'I') s.TransferType = TIdFTPTransferType::ftBinary;
        command.Reply.SetReply(200, std::string("Type set to ") + letter + ".");
    }

    static void MODE(TIdFTPServer&, TIdCommand& command) {
        char letter;
        if (!OneLetter(command, letter)) return;
        auto& s = SessionOf(command);
        if (letter == 'B') s.TransferMode = TIdFTPTransferMode::dmBlock;
        if (letter == 'C') s.TransferMode = TIdFTPTransferMode::dmCompressed;
        if (letter == 'S') s.TransferMode = TIdFTPTransferMode::dmStream;
        command.Reply.SetReply(200, std::string("Mode set to ") + letter + ".");
    }

    static void STRU(TIdFTPServer&, TIdCommand& command) {
        char letter;
        if (!OneLetter(command, letter)) return;
        auto& s = SessionOf(command);
        if (letter == 'F') s.TransferStructure = TIdFTPDataStructure::dsFile;
        if (letter == 'R') s.TransferStructure = TIdFTPDataStructure::dsRecord;
        if (letter == 'P') s.TransferStructure = TIdFTPDataStructure::dsPage;
        command.Reply.SetReply(200, std::string("Structure set to ") + letter + ".");
    }

    static void ALLO(TIdFTPServer&, TIdCommand& command) {
        auto& s = SessionOf(command);
        const std::string& p = command.UnparsedParams;
        // "R 512" sets AllocSize to 512. "R" or "R5" leaves AllocSize unchanged. Any other text is
        // parsed whole, so "1000" gives 1000 and "1000 R 512" gives 0. Every form is answered 200.
        const bool record = !p.empty() && (p[0] == 'R' || p[0] == 'r');
        if (record && p.size() > 1 && p[1] == ' ') {
            s.AllocSize = NumberOrZero(std::string_view(p).substr(2));
        } else if (!record) {
            s.AllocSize = NumberOrZero(p);
        }
        command.Reply.SetReply(200, Successful("ALLO"));
    }

    static void REST(TIdFTPServer&, TIdCommand& command) {
        // The offset is kept until RETR or STOR uses it and resets it.
        SessionOf(command).RestartOffset = NumberOrZero(command.UnparsedParams);
        command.Reply.SetReply(350, "Requested file action pending further information.");
    }

    // --- data connections ---

    // PORT h1,h2,h3,h4,p1,p2. Only the client's own address and a port from
    // 1024 up are accepted, so the server can never be made to connect to a
    // third party (bounce attacks) or to a privileged service.
    static void PORT(TIdFTPServer&, TIdCommand& command) {
        auto& s = SessionOf(command);
        std::array<std::int64_t, 6> parts{};
        std::string_view rest = command.UnparsedParams;
        bool valid = true;
        // Exactly six comma-separated numbers are needed. Each of the first five must be followed
        // by a comma and the sixth must not: "1,2,3,4,5" and "1,2,3,4,5,6,7" both fail.
        for (std::size_t i = 0; i < parts.size() && valid; ++i) {
            const auto comma = rest.find(',');
            const bool last = i + 1 == parts.size();
            if (last != (comma == std::string_view::npos)) valid = false;
            const std::string_view piece = rest.substr(0, comma);
            // Each piece must be digits only and at most 255. ParseDigits already refuses empty
            // pieces such as in "1,,3".
            valid = valid && ParseDigits(piece, parts[i]) && parts[i] <= 255;
            // When a comma is missing, `valid` is already false, and dropping all of `rest` keeps
            // the next substr in range.
            if (!last) rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        }
        if (!valid) {
            command.Reply.SetReply(501, kSyntaxError);
            return;
        }
        const std::string ip = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                               std::to_string(parts[2]) + "." + std::to_string(parts[3]);
        // The port is p1*256+p2: "4,1" gives 1025. The largest value, 255*256+255 = 65535, still
        // fits in uint16_t.
        const auto port = static_cast<std::uint16_t>(parts[4] * 256 + parts[5]);
        if (ip != s.PeerIP() || port < 1024) {
            command.Reply.SetReply(500, "Illegal PORT command.");
            return;
        }
        s.PassiveMode = false;
        s.DataPort = port;
        TIdDataChannelThread& channel = s.CreateDataChannel(false);
        channel.Host = ip;
        channel.Port = port;
        command.Reply.SetReply(200, Successful("PORT"));
    }

    static void PASV(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        // The default address is the local side of the control connection. OnPASV may replace it
        // and the port, and the port starts at 0 when no event sets it.
        std::string ip = s.Connection().Binding().IP;
        std::uint16_t port = 0;
        if (server.OnPASV) server.OnPASV(s, ip, port);
        TIdDataChannelThread& channel = s.CreateDataChannel(true);
        channel.PassiveServer.BoundIP = ip;
        channel.PassiveServer.BoundPort = port;
        channel.PassiveServer.BoundPortMin = server.PassivePortMin;
        channel.PassiveServer.BoundPortMax = server.PassivePortMax;
        // If listening fails, the half-made channel is dropped, the exception goes to the
        // application, and the client gets 425 instead of 227.
        try {
            channel.PassiveServer.BeginListen();
        } catch (const EIdException& e) {
            s.KillDataChannel();
            server.ReportException(s, e);
            command.Reply.SetReply(425, "Can't open data connection.");
            return;
        }
        // The reply shows the bound address with commas and the port as two bytes: port 50000 is
        // 195,80, since 195*256+80 = 50000.
        std::string shown = channel.PassiveServer.BoundIP;
        for (char& c : shown) {
            if (c == '.') c = ',';
        }
        const std::uint16_t bound = channel.PassiveServer.BoundPort;
        s.DataPort = bound;
        s.PassiveMode = true;
        command.Reply.SetReply(227, "Entering Passive Mode (" + shown + "," + std::to_string(bound / 256) + "," +
                                        std::to_string(bound % 256) + ").");
    }

    // Sends the preliminary reply, opens the data connection and hands the
    // transfer to the channel's thread (a small one is sent right here). When the connection cannot be made
    // the client gets 425 and the stream is freed at once.
    static void StartTransfer(TIdFTPServer& server, TIdCommand& command, std::unique_ptr<TIdStream> stream,
                              std::string listing, bool receive, TIdRFCReply preliminary) {
        auto& s = SessionOf(command);
        // Dereferenced without a check. The kData checks in the table run before the transfer
        // commands that reach this point.
        TIdDataChannelThread& channel = *s.DataChannel();
        channel.Stream = std::move(stream);
        channel.Listing = std::move(listing);
        channel.Receive = receive;
        channel.RecvBufferSize = server.DataRecvBufferSize;
        channel.SendBufferSize = server.DataSendBufferSize;
        channel.OkReply.SetReply(226, "Closing data connection.");
        channel.ErrorReply.SetReply(426, "Data connection closed abnormally.");
        // The preliminary 150 or 125 reply is sent before the connection is opened. Any later
        // reply, 425 included, must therefore be written straight to the connection.
        command.Reply = std::move(preliminary);
        command.SendReply();
        bool opened = false;
        try {
            // A socket error is reported to the application and then handled like a connection
            // that did not open.
            opened = channel.OpenDataConnection(s.PeerIP(), server.DataConnectionTimeout);
        } catch (const EIdSocketError& e) {
            server.ReportException(s, e);
        }
        if (!opened) {
            // The stream is freed at once, so the application's file does not stay open after a
            // 425.
            channel.Stream.reset();
            channel.Listing.clear();
            s.Connection().WriteRFCReply(TIdRFCReply(425, "Can't open data connection."));
            return;
        }
        // A transfer that SendAtOnce did not finish goes to the channel's own thread.
        if (!channel.SendAtOnce()) channel.StartTransfer();
    }

    static void RETR(TIdFTPServer& server, TIdCommand& command) {
        auto& s = SessionOf(command);
        if (!server.OnRetrieveFile) {
            command.Reply.SetReply(550, NotImplemented("RETR"));
            return;
        }
        std::unique_ptr<TIdStream> stream;
        server.OnRetrieveFile(s, CombinePath(s.WorkingDir(), command.UnparsedParams), stream);
        if (ApplyOverride(command)) return;
        if (!stream) {
            command.Reply.SetReply(550, kLocalError);
            return;
        }
        // The restart offset applies to this download only. When the event answers itself or gives
        // no stream, the offset stays set for the next command.
        stream->Seek(s.RestartOffset);
        s.RestartOffset = 0;
        StartTransfer(server, command, std::move(stream), {}, false, TIdRFCReply(150, kDataConnectionOpening));
    }

    static void Store(TIdFTPServer& server, TIdCommand& command, const char* word, bool append, bool unique) {
        auto& s = SessionOf(command);
        // STOU makes up a name from "Tmp" and a number 0 to 191, such as Tmp37. Nothing here
        // checks it against existing files; the event is told `unique` is true.
        const std::string name = unique ? "Tmp" + std::to_string(RandomBelow(192)) : command.UnparsedParams;
        std::string path = CombinePath(s.WorkingDir(), name);
        if (!server.OnStoreFile) {
            command.Reply.SetReply(550, NotImplemented(word));
            return;
        }
        std::unique_ptr<TIdStream> stream;
        server.OnStoreFile(s, path, stream, append, unique);
        if (ApplyOverride(command)) return;
        if (!stream) {
            command.Reply.SetReply(550, kLocalError);
            return;
        }
        if (append) {
            // Appending starts at the stream's end and ignores both RestartOffset and AllocSize,
            // which stay as they were.
            stream->Seek(stream->Size());
        } else {
            // ALLO only ever grows the stream (the transfer cuts it to what
            // was received); it never cuts data off an existing file.
            if (s.AllocSize > stream->Size()) stream->SetSize(s.AllocSize);
            stream->Seek(s.RestartOffset);
            s.RestartOffset = 0;
        }
        // For STOU the preliminary reply names the file made up above, for example "FILE: Tmp37".
        TIdRFCReply preliminary(150, unique ? "FILE: " + LastComponent(path) : std::string(kDataConnectionOpening));
        StartTransfer(server, command, std::move(stream), {}, true, std::move(preliminary));
    }

    static void STOR(TIdFTPServer& server, TIdCommand& command) { Store(server, command, "STOR", false, false); }
    static void STOU(TIdFTPServer& server, TIdCommand& command) { Store(server, command, "STOU", false, true); }
    static void APPE(TIdFTPServer& server, TIdCommand& command) { Store(server, command, "APPE", true, false); }

    // Asks the application for the listing of `path` and formats it in one
    // buffer. False when the application answered the command itself.
    static bool BuildListing(TIdFTPServer& server, TIdCommand& command, bool namesOnly, std::string& text) {
        auto& s = SessionOf(command);
        // With no listing event, the command fails through this exception rather than through a
        // reply set here.
        if (!server.OnListDirectory) throw EIdFTPServerException("No OnListDirectory event found!");
        const char separator = server.EmulateSystem() == TIdFTPSystems::ftpsDOS ? '\\' : '/';
        std::string path = CombinePath(s.WorkingDir(), command.UnparsedParams);
        // A path that is empty or does not start with the separator gets one appended at its end:
        // "" becomes "/" and "pub" becomes "pub/".
        if (path.empty() || path[0] != separator) path.push_back(separator);
        TIdFTPListItems listing;
        switch (server.EmulateSystem()) {
            case TIdFTPSystems::ftpsOther:
                // The custom format is chosen only when the application supplies its formatting
                // event; otherwise flfNone is used.
                listing.ListFormat =
                    server.OnGetCustomListFormat ? TIdFTPListFormat::flfCustom : TIdFTPListFormat::flfNone;
                listing.OnGetCustomListFormat = server.OnGetCustomListFormat;
                break;
            case TIdFTPSystems::ftpsDOS: listing.ListFormat = TIdFTPListFormat::flfDos; break;
            case TIdFTPSystems::ftpsUNIX: listing.ListFormat = TIdFTPListFormat::flfUnix; break;
            case TIdFTPSystems::ftpsVAX: listing.ListFormat = TIdFTPListFormat::flfVax; break;
        }
        server.OnListDirectory(s, path, listing);
        if (ApplyOverride(command)) return false;
        // The whole listing is formatted into `text` before any reply, so an override or an
        // exception leaves no transfer half started.
        listing.AppendText(text, namesOnly, platform::CurrentClock().Now());
        return true;
    }

    static void List(TIdFTPServer& server, TIdCommand& command, bool namesOnly) {
        std::string text;
        if (!BuildListing(server, command, namesOnly, text)) return;
        StartTransfer(server, command, nullptr, std::move(text), false, TIdRFCReply(125, kDataConnectionOpening));
    }

    static void LIST(TIdFTPServer& server, TIdCommand& command) { List(server, command, false); }
    static void NLST(TIdFTPServer& server, TIdCommand& command) { List(server, command, true); }

    static void STAT(TIdFTPServer& server, TIdCommand& command) {
        std::string text;
        if (!BuildListing(server, command, false, text)) return;
        std::string reply = TIdRFCReply(211, kDataConnectionOpening).FormattedReply();
        reply.append(text);
        TIdRFCReply(211, "End of Status").AppendFormatted(reply);
        command.SuppressReply();
        command.Thread.Connection().Write(reply);
    }

    static void ABOR(TIdFTPServer&, TIdCommand& command) {
        auto& s = SessionOf(command);
        TIdDataChannelThread* channel = s.DataChannel();
        // With no channel, or none running, ABOR is simply acknowledged with 226.
        if (channel == nullptr || !channel->Running()) {
            command.Reply.SetReply(226, Successful("ABOR"));
            return;
        }
        channel->Abort();  // the transfer thread answers 426
        command.Reply.SetReply(226, "Closing data connection.");
    }

    // --- information ---

    static void SYST(TIdFTPServer& server, TIdCommand& command) { command.Reply.SetReply(215, server.SystemType); }

    static void HELP(TIdFTPServer& server, TIdCommand& command) {
        command.Reply.SetNumericCode(214);
        // The help text is the copy taken in InitializeCommandHandlers. A change to HelpReply
        // after that is not shown; an empty copy gives a single "HELP Command" line.
        command.Reply.Text = server.helpAtActivation_.empty() ? std::vector<std::string>{"HELP Command"}
                                                               : server.helpAtActivation_;
    }

    static void NOOP(TIdFTPServer&, TIdCommand& command) { command.Reply.SetReply(200, Successful("NOOP")); }

    static void FEAT(TIdFTPServer&, TIdCommand& command) {
        // FEAT is always refused with 502, so clients get no feature list from this table.
        command.Reply.SetReply(502, "Syntax error, command unrecognized.");
    }

    static void OPTS(TIdFTPServer&, TIdCommand& command) { command.Reply.SetReply(202, NotImplemented("OPTS")); }

    static void SITE(TIdFTPServer& server, TIdCommand& command) {
        // Only a parameter of exactly "help", in any case, gets the SITE help text.
        std::string upper = command.UnparsedParams;
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (upper == "HELP") {
            command.Reply.SetNumericCode(214);
            command.Reply.Text = {"The following SITE commands are supported:", " HELP  DIRSTYLE"};
            return;
        }
        const char* style = nullptr;
        // Every other parameter, DIRSTYLE included, is answered with the emulated system's style.
        // With ftpsOther the handler returns and leaves command.Reply untouched.
        switch (server.EmulateSystem()) {
            case TIdFTPSystems::ftpsDOS: style = "MS-DOS"; break;
            case TIdFTPSystems::ftpsUNIX: style = "UNIX"; break;
            case TIdFTPSystems::ftpsVAX: style = "VAX/VMS"; break;
            case TIdFTPSystems::ftpsOther: return;
        }
        command.Reply.SetReply(214, std::string(style) + " directory structure.");
    }

    static constexpr unsigned kLogin = kNeedsLogin;
    // The transfer commands need both a login and a prepared data channel.
    static constexpr unsigned kData = kNeedsLogin | kNeedsDataChannel;

    // The X-variants reuse the handlers of MKD, RMD, PWD and CDUP. ABOR alone is allowed while a
    // transfer runs, and 550 is the exception reply only for CWD, CDUP, XCUP and the four file
    // transfers.
    static constexpr Entry kTable[] = {
        {"USER", 0, 0, &USER},         {"PASS", 0, 0, &PASS},        {"ACCT", 0, 0, &ACCT},
        {"CWD", kLogin, 550, &CWD},    {"CDUP", kLogin, 550, &CDUP}, {"SMNT", 0, 0, &SMNT},
        {"QUIT", 0, 0, &QUIT},         {"REIN", kLogin, 0, &REIN},   {"PORT", kLogin, 0, &PORT},
        {"PASV", kLogin, 0, &PASV},    {"TYPE", kLogin, 0, &TYPE},   {"STRU", kLogin, 0, &STRU},
        {"MODE", kLogin, 0, &MODE},    {"RETR", kData, 550, &RETR},  {"STOR", kData, 550, &STOR},
        {"STOU", kData, 550, &STOU},   {"APPE", kData, 550, &APPE},  {"ALLO", kLogin, 0, &ALLO},
        {"REST", kLogin, 0, &REST},    {"RNFR", kLogin, 0, &RNFR},   {"RNTO", kLogin, 0, &RNTO},
        {"ABOR", kLogin | kAllowedDuringTransfer, 0, &ABOR},
        {"DELE", kLogin, 0, &DELE},    {"RMD", kLogin, 0, &RMD},     {"MKD", kLogin, 0, &MKD},
        {"PWD", kLogin, 0, &PWD},      {"LIST", kData, 0, &LIST},    {"NLST", kData, 0, &NLST},
        {"SITE", kLogin, 0, &SITE},    {"SYST", kLogin, 0, &SYST},   {"STAT", kLogin, 0, &STAT},
        {"HELP", 0, 0, &HELP},         {"NOOP", 0, 0, &NOOP},        {"XMKD", kLogin, 0, &MKD},
        {"XRMD", kLogin, 0, &RMD},     {"XPWD", kLogin, 0, &PWD},    {"XCUP", kLogin, 550, &CDUP},
        {"FEAT", 0, 0, &FEAT},         {"OPTS", kLogin, 0, &OPTS},   {"SIZE", kLogin, 0, &SIZE},
    };
};

void TIdFTPServer::InitializeCommandHandlers() {
    // The help text is copied once here, so HELP shows HelpReply as it was when the handlers were
    // made.
    helpAtActivation_ = HelpReply;
    for (const auto& entry : FtpCommands::kTable) {
        TIdCommandHandler handler;
        handler.Command = entry.word;
        handler.Checks = entry.checks;
        handler.ReplyExceptionCode = entry.exceptionCode;
        // The number counts the handlers already in the list, so names go on from any handlers
        // added earlier.
        handler.Name = "TIdCommandHandler" + std::to_string(CommandHandlers.size());
        // Only QUIT's handler ends the connection after its reply.
        handler.Disconnect = std::string_view(entry.word) == "QUIT";
        // The lambda keeps `this`, so the server must outlive its command handlers.
        handler.OnCommand = [this, run = entry.handler](TIdCommand& command) { run(*this, command); };
        CommandHandlers.push_back(std::move(handler));
    }
}

}  // namespace corvane::ftp

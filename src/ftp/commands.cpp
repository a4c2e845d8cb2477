#include "ftp/commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>

#include "ftp/errors.h"
#include "ftp/facts.h"
#include "ftp/path.h"
#include "ftp/port_argument.h"
#include "ftp/server.h"
#include "platform/ascii.h"
#include "platform/free_space.h"
#include "platform/local_time.h"

namespace corvane::ftp {

namespace {

const char* const kDataConnectionOpening = "File status okay; about to open data connection.";
const char* const kLocalError = "Requested action aborted: local error in processing.";
const char* const kFileActionOkay = "Requested file action okay, completed.";
const char* const kSyntaxError = "Syntax error in parameters or arguments.";
const char* const kPending = "Requested file action pending further information.";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A path in a 257 reply: quoted, with every quote inside doubled, so that a
// client can find where the name ends.
std::string QuotedPath(std::string_view path) {
    std::string text = "\"";
    for (char c : path) {
        if (c == '"') text.push_back('"');
        text.push_back(c);
    }
    return text + "\"";
}

// The wire form of a multi-line reply whose inner lines carry no code, as
// FEAT, HELP, MLST and STAT send them: "code-first", the lines, "code last".
std::string MultilineWire(int code, std::string_view first, const std::vector<std::string>& lines,
                          std::string_view last) {
    const std::string digits = std::to_string(code);
    std::string wire = digits + "-" + std::string(first) + "\r\n";
    for (const std::string& line : lines) wire.append(line).append("\r\n");
    return wire + digits + " " + std::string(last) + "\r\n";
}

// The argument of LIST, NLST or STAT without the ls options in front of it
// ("-la", "-l -a", "-CF"): none changes what this server lists.
std::string_view WithoutListOptions(std::string_view argument) {
    while (argument.size() > 1 && argument[0] == '-') {
        const std::size_t end = std::min(argument.find(' '), argument.size());
        for (std::size_t i = 1; i < end; ++i) {
            const char c = argument[i];
            const bool option = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!option) return argument;
        }
        argument.remove_prefix(end);
        while (!argument.empty() && argument.front() == ' ') argument.remove_prefix(1);
    }
    return argument;
}

// The first word of `text` and the rest after one blank.
std::pair<std::string_view, std::string_view> SplitFirstWord(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {text, {}};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

std::string Successful(const char* word) { return std::string(word) + " Command successful."; }

std::string NotImplemented(const char* word) { return Quoted(word) + " Command not implemented."; }

std::int64_t NumberOrZero(std::string_view text) {
    std::int64_t value = 0;
    return ParseDigits(text, value) ? value : 0;
}

std::string LastComponent(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int RandomBelow(int bound) {
    thread_local std::minstd_rand generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, bound - 1)(generator);
}

// "h1,h2,h3,h4,p1,p2" of the 227 reply: an IPv4 address (or an IPv4 client's
// ::ffff:a.b.c.d) and a port.
std::string PassiveText(const Endpoint& address, std::uint16_t port) {
    std::string text;
    const auto& bytes = address.Bytes();
    const std::size_t first = address.IsMappedV4() ? 12 : 0;
    for (std::size_t i = first; i < first + 4; ++i) text.append(std::to_string(bytes[i])).push_back(',');
    return text + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

// The network protocol number of RFC 2428: 1 for IPv4 (also an IPv4 client
// on an IPv6 socket), 2 for IPv6.
int FamilyOf(const Endpoint& address) { return address.IsV6() && !address.IsMappedV4() ? 2 : 1; }

Reply FamilyNotSupported(const Endpoint& control) {
    return Reply(522, "Network protocol not supported, use (" + std::to_string(FamilyOf(control)) + ").");
}

const Reply kEpsvOnly(503, "Bad sequence of commands: only EPSV after EPSV ALL.");

}  // namespace

// The work of each command for one line of one session.
struct CommandRunner {
    Server& server;
    Session& session;
    std::string_view argument;

    const Config& Settings() const { return *session.config_; }
    Handler& App() const { return server.handler_; }
    Connection& Control() const { return session.connection_; }
    char Separator() const { return Settings().system == System::kDos ? '\\' : '/'; }
    std::string PathOf(std::string_view parameter, char separator = '/') const {
        return CombinePath(session.WorkingDir(), parameter, separator);
    }

    Reply Run(Command command);
    // The one check before every command: false with the reply to send
    // instead (an empty one: no answer at all).
    static bool Admissible(const Session& session, const CommandSpec& entry, std::string_view argument, Reply& refusal);

    // --- login ---

    Reply User() {
        const std::string name(argument);
        session.loggedIn_ = false;
        bool anonymous = false;
        for (const char* account : {"anonymous", "ftp", "guest"}) {
            anonymous = anonymous || platform::EqualsAsciiNoCase(name, account);
        }
        session.anonymousUser_ =
            platform::EqualsAsciiNoCase(name, "anonymous") || (Settings().allowAnonymous && anonymous);
        // A password must never cross the network in clear where TLS is
        // required: the client is stopped before it sends one.
        if (!session.IsSecure() && session.TlsRequired(session.anonymousUser_)) {
            session.loginKind_ = Session::LoginKind::kNone;
            return Reply(530, "TLS required: send AUTH TLS before logging in.");
        }
        if (Settings().allowAnonymous && anonymous) {
            session.loginKind_ = Session::LoginKind::kAnonymous;
            session.SetUserName(name);
            return Reply(331, "Anonymous login OK, send e-mail as password.");
        }
        session.loginKind_ = Session::LoginKind::kNamed;
        if (name.empty()) return Reply(332, "Need account for login.");
        session.SetUserName(name);
        return Reply(331, "User name okay, need password.");
    }

    Reply Pass() {
        const std::string password(argument);
        switch (session.loginKind_) {
            case Session::LoginKind::kNone: return Reply(503, "Login with USER first.");
            case Session::LoginKind::kAnonymous: {
                const bool ok = password.find_first_of("@.") != std::string::npos;
                session.loggedIn_ = ok;
                if (ok) return Reply(230, "Anonymous user logged in, proceed.");
                session.loginKind_ = Session::LoginKind::kNone;
                return Reply(530, "Not logged in.");
            }
            case Session::LoginKind::kNamed: break;
        }
        // A banned address is not asked about at all: even the right
        // password fails until the ban ends.
        const bool admitted = !server.IsBanned(session.Peer()) && App().Login(session, session.UserName(), password);
        session.loggedIn_ = admitted;
        if (admitted) return Reply(230, "User logged in, proceed.");
        server.LoginFailed(session);
        return Reply(530, "Not logged in.");
    }

    Reply Rein() {
        session.Reset();
        return Reply(220, "Service ready for new user.");
    }

    // --- directories ---

    // CWD, and CDUP as "CWD ..": the handler decides the new directory.
    Reply ChangeDirectory(std::string_view parameter, bool up) {
        Result<std::string> result = App().ChangeDirectory(session, PathOf(parameter, Separator()));
        if (!result.HasValue()) return std::move(result.Answer());
        std::string& directory = result.Value();
        Reply reply = up ? Reply(250, QuotedPath(directory) + " is working directory.") : Reply(250, Successful("CWD"));
        session.SetWorkingDir(std::move(directory));
        return reply;
    }

    Reply Pwd() { return Reply(257, Quoted(session.WorkingDir()) + " is working directory."); }

    static Reply Done(Outcome outcome, Reply success) { return outcome ? std::move(*outcome) : std::move(success); }

    Reply Mkd() {
        const std::string path = PathOf(argument);
        return Done(App().MakeDirectory(session, path), Reply(257, QuotedPath(path) + " created."));
    }
    Reply Rmd() { return Done(App().RemoveDirectory(session, PathOf(argument)), Reply(250, kFileActionOkay)); }

    // --- files ---

    Reply Dele() { return Done(App().DeleteFile(session, PathOf(argument)), Reply(250, kFileActionOkay)); }

    Reply Rnfr() {
        session.renameFrom_ = PathOf(argument);
        return Reply(350, kPending);
    }

    Reply Rnto() {
        if (session.renameFrom_.empty()) return Reply(503, "Bad sequence of commands.");
        const std::string from = std::move(session.renameFrom_);
        session.renameFrom_.clear();
        return Done(App().RenameFile(session, from, PathOf(argument)), Reply(250, ""));
    }

    Reply Size() {
        Result<std::int64_t> size = App().FileSize(session, PathOf(argument));
        if (!size.HasValue()) return std::move(size.Answer());
        if (size.Value() < 0) return Reply(550, kLocalError);
        return Reply(213, std::to_string(size.Value()));
    }

    // MDTM: the modification time in UTC.
    Reply Mdtm() {
        Result<ListEntry> entry = App().Describe(session, PathOf(argument));
        if (!entry.HasValue()) return std::move(entry.Answer());
        if (!entry.Value().modifiedAt) return Reply(550, "No modification time known.");
        return Reply(213, CompactTime(*entry.Value().modifiedAt));
    }

    Reply SetModified(std::string_view path, std::chrono::sys_seconds time, Reply success) {
        if (path.empty()) return Reply(501, kSyntaxError);
        return Done(App().SetModified(session, PathOf(path), time), std::move(success));
    }

    // MFMT <time> <path>.
    Reply Mfmt() {
        const auto [timeText, path] = SplitFirstWord(argument);
        const auto time = ParseCompactTime(timeText);
        if (!time) return Reply(501, kSyntaxError);
        return SetModified(path, *time, Reply(213, "Modify=" + CompactTime(*time) + "; " + std::string(path)));
    }

    // SITE UTIME <time> <path>, or SITE UTIME <path> <access> <modify>
    // <create> UTC (the path may hold blanks; the times come last).
    Reply SiteUtime() {
        static const Reply kDone(200, "Modification time set.");
        const auto [first, rest] = SplitFirstWord(argument);
        if (const auto time = ParseCompactTime(first)) return SetModified(rest, *time, kDone);
        std::string_view text = argument;
        std::string_view words[4];
        for (int i = 3; i >= 0; --i) {
            const std::size_t blank = text.rfind(' ');
            if (blank == std::string_view::npos) return Reply(501, kSyntaxError);
            words[i] = text.substr(blank + 1);
            text = text.substr(0, blank);
        }
        const auto time = ParseCompactTime(words[1]);
        if (!time || !platform::EqualsAsciiNoCase(words[3], "UTC")) return Reply(501, kSyntaxError);
        return SetModified(text, *time, kDone);
    }

    // --- transfer parameters ---

    // MODE and STRU: only stream mode and file structure exist here.
    Reply OneLetter(const char* what, char implemented) {
        const char letter = platform::AsciiUpper(argument[0]);
        if (letter != implemented) return Reply(504, "Command not implemented for that parameter.");
        return Reply(200, std::string(what) + " set to " + letter + ".");
    }

    // TYPE A (also "A N"), TYPE I and TYPE L 8; both go byte for byte.
    Reply Type() {
        std::string value(argument);
        for (char& c : value) c = platform::AsciiUpper(c);
        if (value.empty()) return Reply(501, kSyntaxError);
        if (value != "A" && value != "A N" && value != "I" && value != "L 8")
            return Reply(504, "Command not implemented for that parameter.");
        return Reply(200, std::string("Type set to ") + value[0] + ".");
    }

    Reply Allo() {
        const std::string_view p = argument;
        const bool record = !p.empty() && (p[0] == 'R' || p[0] == 'r');
        if (record && p.size() > 1 && p[1] == ' ') {
            session.allocSize_ = NumberOrZero(p.substr(2));
        } else if (!record) {
            session.allocSize_ = NumberOrZero(p);
        }
        return Reply(200, Successful("ALLO"));
    }

    Reply Rest() {
        std::int64_t offset = 0;
        if (!ParseDigits(argument, offset)) return Reply(501, kSyntaxError);
        session.restartOffset_ = offset;
        return Reply(350, "Restarting at " + std::to_string(offset) + ". Send STORE or RETRIEVE.");
    }

    // --- data connections ---

    // Only the client's own host and a port from 1024 up are accepted, so
    // the server can never be made to connect to a third party (bounce
    // attacks) or to a privileged service; nor to the server's own ports,
    // where it would serve itself whatever an uploaded file says.
    bool AcceptableTarget(const Endpoint& target) const {
        const bool itself = target.SameHost(session.Local()) && server.ListensOn(target.Port());
        return target.SameHost(session.Peer()) && target.Port() >= 1024 && !itself;
    }

    Reply Port() {
        if (session.epsvOnly_) return kEpsvOnly;
        const std::optional<Endpoint> target = ParsePortArgument(argument);
        if (!target) return Reply(501, kSyntaxError);
        // PORT carries IPv4 only; an IPv6 client uses EPRT.
        if (FamilyOf(session.Local()) != 1) return FamilyNotSupported(session.Local());
        if (!AcceptableTarget(*target)) return Reply(500, "Illegal PORT command.");
        session.NewDataChannel(*target, false);
        return Reply(200, Successful("PORT"));
    }

    Reply Eprt() {
        if (session.epsvOnly_) return kEpsvOnly;
        const ExtendedPort parsed = ParseExtendedPortArgument(argument);
        if (parsed.status == ExtendedPort::Status::kSyntax) return Reply(501, kSyntaxError);
        // Data connections go over the control connection's protocol: an
        // IPv4 client has no IPv6 address the server could check, and back.
        if (parsed.status == ExtendedPort::Status::kFamily || FamilyOf(parsed.target) != FamilyOf(session.Local()))
            return FamilyNotSupported(session.Local());
        if (!AcceptableTarget(parsed.target)) return Reply(500, "Illegal EPRT command.");
        session.NewDataChannel(parsed.target, false);
        return Reply(200, Successful("EPRT"));
    }

    // A passive listener on the address the client reached, from the
    // configured port range; null after a 425 when none could be bound.
    DataChannel* ListenPassive() {
        DataChannel& channel = session.NewDataChannel(session.Peer(), true);
        try {
            channel.Listen(session.Local(), {Settings().passivePortFirst, Settings().passivePortLast}, session.Peer(),
                           static_cast<int>(Settings().dataConnectionTimeout.count()),
                           static_cast<int>(Settings().dataStallTimeout.count()));
        } catch (const SocketError& e) {
            session.DropDataChannel();
            server.Report(session, e);
            return nullptr;
        }
        channel.Listener().SetIdleDeadline(std::chrono::steady_clock::now() + Settings().passiveIdleTimeout);
        return &channel;
    }

    // PASV names an IPv4 address; an IPv6 client is sent to EPSV (RFC 2428
    // leaves PASV to IPv4).
    Reply Pasv() {
        if (session.epsvOnly_) return kEpsvOnly;
        if (FamilyOf(session.Local()) != 1) return Reply(522, "PASV is for IPv4, use EPSV.");
        DataChannel* channel = ListenPassive();
        if (channel == nullptr) return Reply(425, "Can't open data connection.");
        const Endpoint& bound = channel->Listener().Bound();
        const Endpoint& announced = Settings().passiveAddress.value_or(bound);
        return Reply(227, "Entering Passive Mode (" + PassiveText(announced, bound.Port()) + ").");
    }

    Reply Epsv() {
        const ExtendedPassive parsed = ParseExtendedPassiveArgument(argument);
        if (parsed.status == ExtendedPassive::Status::kSyntax) return Reply(501, kSyntaxError);
        if (parsed.status == ExtendedPassive::Status::kAll) {
            session.epsvOnly_ = true;
            return Reply(200, Successful("EPSV ALL"));
        }
        if (parsed.family && *parsed.family != FamilyOf(session.Local())) return FamilyNotSupported(session.Local());
        DataChannel* channel = ListenPassive();
        if (channel == nullptr) return Reply(425, "Can't open data connection.");
        const std::uint16_t port = channel->Listener().Bound().Port();
        return Reply(229, "Entering Extended Passive Mode (|||" + std::to_string(port) + "|).");
    }

    // Sends the preliminary reply, opens the data connection and hands the
    // transfer to the channel (which sends a small one right here). When the
    // connection cannot be made the client gets 425 and the stream is freed
    // at once.
    // A stream transfer shows on the connection pages as `path`.
    Reply StartTransfer(Transfer transfer, const Reply& preliminary, std::int64_t sizeBefore = -1,
                        std::string path = {}) {
        DataChannel& channel = *session.dataChannel_;
        Control().WriteReply(preliminary);
        session.answered_ = true;
        bool opened = false;
        try {
            opened = channel.Open(session.Peer(), static_cast<int>(Settings().dataConnectionTimeout.count()),
                                  static_cast<int>(Settings().dataStallTimeout.count()));
        } catch (const SocketError& e) {
            server.Report(session, e);
        }
        if (!opened) {
            // An upload's ALLO pre-size is undone: nothing came.
            if (sizeBefore >= 0 && transfer.stream) transfer.stream->SetSize(sizeBefore);
            transfer = {};
            if (channel.FailureReply().Exists()) return channel.FailureReply();
            return Reply(425, "Can't open data connection.");
        }
        if (transfer.stream) session.BeginTransfer(std::move(path), transfer.receive);
        channel.Run(std::move(transfer));
        return {};
    }

    Reply Retr() {
        Result<std::unique_ptr<Stream>> result = App().RetrieveFile(session, PathOf(argument));
        if (!result.HasValue()) return std::move(result.Answer());
        std::unique_ptr<Stream>& stream = result.Value();
        if (!stream) return Reply(550, kLocalError);
        stream->Seek(session.restartOffset_);
        session.restartOffset_ = 0;
        static const Reply kOpening(150, kDataConnectionOpening);
        return StartTransfer(Transfer{std::move(stream), {}, false}, kOpening, -1, PathOf(argument));
    }

    Reply Store(StoreMode mode) {
        const bool unique = mode == StoreMode::kUnique;
        const std::string name = unique ? "Tmp" + std::to_string(RandomBelow(192)) : std::string(argument);
        Result<Upload> result = App().StoreFile(session, PathOf(name), mode);
        if (!result.HasValue()) return std::move(result.Answer());
        Upload& upload = result.Value();
        if (!upload.stream) return Reply(550, kLocalError);
        Stream& stream = *upload.stream;
        const std::int64_t sizeBefore = stream.Size();
        const std::int64_t restart = session.restartOffset_;
        session.restartOffset_ = 0;
        // A restart beyond the end would leave a hole of any size.
        if (restart > std::max<std::int64_t>(sizeBefore, 0))
            return Reply(554, "Requested action not taken: invalid REST parameter.");
        std::int64_t restoreSize = -1;
        if (mode == StoreMode::kAppend) {
            stream.Seek(sizeBefore);
        } else {
            // ALLO only ever grows the stream (the transfer cuts it to what
            // was received); it never cuts data off an existing file, and
            // never asks for more than the disk has free. The growth reserves
            // the space, so an upload within it cannot run out.
            if (session.allocSize_ > sizeBefore) {
                static const Reply kExceeded(552, "Requested file action aborted: exceeded storage allocation.");
                const std::int64_t free = platform::FreeSpaceOf(stream.WriteDescriptor());
                if (free >= 0 && session.allocSize_ - sizeBefore > free) return kExceeded;
                try {
                    stream.SetSize(session.allocSize_);
                } catch (const StorageFull&) {
                    return kExceeded;
                }
                restoreSize = sizeBefore;
            }
            stream.Seek(restart);
        }
        const Reply preliminary(150, unique ? "FILE: " + LastComponent(upload.path) : kDataConnectionOpening);
        return StartTransfer(Transfer{std::move(upload.stream), {}, true}, preliminary, restoreSize,
                             upload.path.empty() ? PathOf(name) : upload.path);
    }

    // The listing of the argument's folder, to be read while it is sent, or
    // the handler's reply.
    Result<std::unique_ptr<ListingText>> ListingOf(const std::string& path, bool namesOnly, bool facts = false) {
        Result<Listing> listing = App().ListDirectory(session, path);
        if (!listing.HasValue()) return std::move(listing.Answer());
        const auto today = std::chrono::floor<std::chrono::days>(LocalTimeOf(platform::CurrentClock().Now()));
        const ListStyle style = facts                               ? ListStyle::kFacts
                                : Settings().system == System::kDos ? ListStyle::kDos
                                                                    : ListStyle::kUnix;
        auto text = std::make_unique<ListingText>(std::move(listing.Value()), style, namesOnly, today);
        text->ShowFacts(session.mlstFacts_);
        return text;
    }

    Reply List(bool namesOnly) {
        Result<std::unique_ptr<ListingText>> text = ListingOf(PathOf(WithoutListOptions(argument)), namesOnly);
        return SendListing(std::move(text));
    }

    // MLSD: the facts of every entry of a folder; a file is refused.
    Reply Mlsd() {
        const std::string path = PathOf(argument);
        Result<ListEntry> folder = App().Describe(session, path);
        if (!folder.HasValue()) return std::move(folder.Answer());
        if (folder.Value().type != EntryType::kFolder) return Reply(501, "Not a folder.");
        return SendListing(ListingOf(path, false, true));
    }

    // MLST: the facts of one entry on the control connection.
    Reply Mlst() {
        const std::string path = PathOf(argument);
        Result<ListEntry> entry = App().Describe(session, path);
        if (!entry.HasValue()) return std::move(entry.Answer());
        std::string line = " ";
        AppendFacts(line, entry.Value(), session.mlstFacts_);
        line.append(" ").append(path);
        Control().Write(MultilineWire(250, "Listing " + path, {line}, "End"));
        return {};
    }

    Reply SendListing(Result<std::unique_ptr<ListingText>> text) {
        if (!text.HasValue()) return std::move(text.Answer());
        static const Reply kOpening(125, kDataConnectionOpening);
        Transfer transfer{nullptr, {}, false};
        transfer.listingText = std::move(text.Value());
        return StartTransfer(std::move(transfer), kOpening);
    }

    // STAT <path> (or options alone: the working directory): the listing on
    // the control connection as one 213 reply, in one write. STAT alone:
    // the session's status.
    Reply Stat() {
        if (argument.empty()) return Reply(211, ServerStatus());
        const std::string path = PathOf(WithoutListOptions(argument));
        Result<std::unique_ptr<ListingText>> text = ListingOf(path, false);
        if (!text.HasValue()) return std::move(text.Answer());
        std::string reply = "213-Status of " + QuotedPath(path) + ":\r\n";
        while (!text.Value()->Next(reply)) {
        }
        reply.append("213 End of status.\r\n");
        Control().Write(reply);
        return {};
    }

    std::vector<std::string> ServerStatus() const {
        return {"Server status:", "Connected from " + session.PeerAddress(), "Logged in as " + session.UserName(),
                "Working directory " + QuotedPath(session.WorkingDir()), "End of status."};
    }

    Reply Abor() {
        DataChannel* channel = session.dataChannel_.get();
        if (channel == nullptr || !channel->Running()) return Reply(226, Successful("ABOR"));
        channel->Abort();  // the transfer answers 426
        return Reply(226, "Closing data connection.");
    }

    // --- TLS ---

    Reply Auth() {
        if (!Settings().OffersTls()) return Reply(502, "TLS is not offered on this server.");
        const std::string mechanism = platform::AsciiUpper(argument);
        if (mechanism != "TLS" && mechanism != "SSL" && mechanism != "TLS-C")
            return Reply(504, "Security mechanism not understood: use AUTH TLS.");
        if (session.IsSecure()) return Reply(503, "The control connection is already protected.");
        if (session.TransferRunning()) return Reply(503, "Wait for the transfer to end before AUTH.");
        // Bytes that came after the command would be read as the start of
        // the handshake: a client that does not wait for the reply is not
        // served.
        if (Control().HasPartialLine()) return Reply(503, "Send nothing after AUTH until its reply.");
        Control().WriteReply(Reply(234, "AUTH " + mechanism + " OK, start the TLS handshake."));
        session.answered_ = true;
        // A new protection starts a new login: nothing said in clear counts.
        session.Reset();
        session.DropDataChannel();
        if (!Commands::SecureControl(server, session)) session.closing_ = true;
        return {};
    }

    Reply Pbsz() {
        if (!session.IsSecure()) return Reply(503, "PBSZ needs AUTH TLS first.");
        session.bufferSizeSet_ = true;
        // TLS has no buffer size of its own: every client is told 0.
        return Reply(200, "PBSZ=0");
    }

    Reply Prot() {
        if (!session.IsSecure()) return Reply(503, "PROT needs AUTH TLS first.");
        if (!session.bufferSizeSet_) return Reply(503, "PROT needs PBSZ first.");
        if (session.TransferRunning()) return Reply(503, "Wait for the transfer to end before PROT.");
        const std::string level = platform::AsciiUpper(argument);
        if (level == "S" || level == "E") return Reply(536, "Protection level not supported: use C or P.");
        if (level != "C" && level != "P") return Reply(504, "Protection level not understood: use C or P.");
        const bool protect = level == "P";
        if (!protect && session.TlsRequired(session.anonymousUser_))
            return Reply(534, "Data connections must be protected here: use PROT P.");
        // A data channel prepared under the old level is not used for the new one.
        if (protect != session.protectData_) session.DropDataChannel();
        session.protectData_ = protect;
        return Reply(200, "Protection level set to " + level + ".");
    }

    Reply Ccc() {
        if (!session.IsSecure()) return Reply(533, "The control connection is not protected.");
        return Reply(534, "CCC refused: the control connection stays protected.");
    }

    // --- information ---

    Reply Site() {
        if (platform::EqualsAsciiNoCase(argument, "HELP"))
            return Reply(214,
                         std::vector<std::string>{"The following SITE commands are supported:", " HELP  DIRSTYLE"});
        switch (Settings().system) {
            case System::kDos: return Reply(214, "MS-DOS directory structure.");
            case System::kUnix: return Reply(214, "UNIX directory structure.");
            case System::kVax: return Reply(214, "VAX/VMS directory structure.");
        }
        return {};
    }

    // False for the TLS commands while the server offers no TLS: they are
    // neither listed nor announced then.
    bool Offered(const CommandSpec& entry) const {
        const bool tls = entry.command == Command::kAuth || entry.command == Command::kPbsz ||
                         entry.command == Command::kProt || entry.command == Command::kCcc;
        return !tls || Settings().OffersTls();
    }

    // The features of the command table's entries, in table order.
    Reply Feat() {
        std::vector<std::string> lines;
        for (const CommandSpec& entry : CommandTable()) {
            if (entry.feature.empty() || !Offered(entry)) continue;
            std::string line = " " + std::string(entry.feature);
            if (entry.command == Command::kMlst) line += " " + FactNames(session.mlstFacts_, true);
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
        }
        Control().Write(MultilineWire(211, "Features:", lines, "End"));
        return {};
    }

    // HELP: the verbs of the command table; HELP <verb>: that verb's syntax.
    Reply Help() {
        if (!Settings().help.empty()) return Reply(214, Settings().help);
        if (!argument.empty()) {
            for (const CommandSpec& entry : CommandTable()) {
                if (platform::EqualsAsciiNoCase(entry.verb, argument))
                    return Reply(214, "Syntax: " + std::string(entry.help));
            }
            return Reply(502, "Unknown command " + Quoted(argument) + ".");
        }
        constexpr std::size_t kPerLine = 8;
        std::vector<std::string> lines;
        std::size_t onLine = kPerLine;
        for (const CommandSpec& entry : CommandTable()) {
            if (entry.verb.find(' ') != std::string_view::npos || !Offered(entry)) continue;
            if (onLine == kPerLine) {
                lines.emplace_back();
                onLine = 0;
            }
            lines.back().append(" ").append(entry.verb);
            ++onLine;
        }
        Control().Write(MultilineWire(214, "The following commands are recognized:", lines, "Help OK."));
        return {};
    }

    // Names go over the wire as the bytes they are, which UTF-8 clients
    // expect: there is nothing to switch on, and no other encoding to use.
    Reply OptsUtf8() {
        if (argument.empty() || platform::EqualsAsciiNoCase(argument, "ON")) return Reply(200, "UTF8 set to on.");
        return Reply(504, "Command not implemented for that parameter.");
    }

    Reply OptsMlst() {
        session.mlstFacts_ = ParseFactNames(argument);
        return Reply(200, "MLST OPTS " + FactNames(session.mlstFacts_, false));
    }
};

Reply CommandRunner::Run(Command command) {
    switch (command) {
        case Command::kUser: return User();
        case Command::kPass: return Pass();
        case Command::kAcct: return Reply(202, NotImplemented("ACCT"));
        case Command::kRein: return Rein();
        case Command::kCwd: return ChangeDirectory(argument, false);
        case Command::kCdup: return ChangeDirectory("..", true);
        case Command::kPwd: return Pwd();
        case Command::kMkd: return Mkd();
        case Command::kRmd: return Rmd();
        case Command::kSmnt: return Reply(250, kFileActionOkay);
        case Command::kQuit: return Reply(221, "Goodbye.");
        case Command::kDele: return Dele();
        case Command::kRnfr: return Rnfr();
        case Command::kRnto: return Rnto();
        case Command::kSize: return Size();
        case Command::kMdtm: return Mdtm();
        case Command::kMfmt: return Mfmt();
        case Command::kSiteUtime: return SiteUtime();
        case Command::kMlsd: return Mlsd();
        case Command::kMlst: return Mlst();
        case Command::kClnt: return Reply(200, "Noted.");
        case Command::kType: return Type();
        case Command::kMode: return OneLetter("Mode", 'S');
        case Command::kStru: return OneLetter("Structure", 'F');
        case Command::kAllo: return Allo();
        case Command::kRest: return Rest();
        case Command::kPort: return Port();
        case Command::kPasv: return Pasv();
        case Command::kEpsv: return Epsv();
        case Command::kEprt: return Eprt();
        case Command::kRetr: return Retr();
        case Command::kStor: return Store(StoreMode::kReplace);
        case Command::kStou: return Store(StoreMode::kUnique);
        case Command::kAppe: return Store(StoreMode::kAppend);
        case Command::kList: return List(false);
        case Command::kNlst: return List(true);
        case Command::kStat: return Stat();
        case Command::kAbor: return Abor();
        case Command::kSyst: return Reply(215, Settings().systemType);
        case Command::kSite: return Site();
        case Command::kHelp: return Help();
        case Command::kNoop: return Reply(200, Successful("NOOP"));
        case Command::kFeat: return Feat();
        case Command::kOpts: return Reply(501, "Option not understood.");
        case Command::kOptsUtf8: return OptsUtf8();
        case Command::kOptsMlst: return OptsMlst();
        case Command::kAuth: return Auth();
        case Command::kPbsz: return Pbsz();
        case Command::kProt: return Prot();
        case Command::kCcc: return Ccc();
    }
    return {};
}

bool CommandRunner::Admissible(const Session& session, const CommandSpec& entry, std::string_view argument,
                               Reply& refusal) {
    if (entry.checks & check::kLogin) {
        if (!session.IsLoggedIn()) {
            static const Reply kNotLoggedIn(530, "Not logged in.");
            refusal = kNotLoggedIn;
            return false;
        }
        if (session.TransferRunning() && !(entry.checks & check::kDuringTransfer)) {
            refusal = {};
            return false;
        }
    }
    if ((entry.checks & check::kDataChannel) && !session.protectData_ && session.TlsRequired(session.anonymousUser_)) {
        static const Reply kMustProtect(521, "Data connections must be protected: send PBSZ 0 and PROT P.");
        refusal = kMustProtect;
        return false;
    }
    if (entry.checks & check::kDataChannel) {
        const DataChannel* channel = session.dataChannel_.get();
        if (channel == nullptr || !channel->Usable()) {
            static const Reply kNoDataChannel(425, "Use PORT or PASV first.");
            refusal = kNoDataChannel;
            return false;
        }
    }
    if (entry.argument == Argument::kOneLetter && argument.size() != 1) {
        refusal = Reply(501, kSyntaxError);
        return false;
    }
    return true;
}

bool Commands::SecureControl(Server& server, Session& session) {
    const Config& config = *session.config_;
    Connection& control = session.connection_;
    std::unique_ptr<SecureTransport> secure = config.secure->ForControl(control.RawSocket());
    // A record begun but not ended within a minute ends the session, as a
    // command line does.
    secure->SetStallTimeout(60'000);
    std::string why;
    // A client still not logged in when its login time is over would be
    // closed anyway: the handshake gets no longer.
    const auto bound = std::min<std::chrono::milliseconds>(config.handshakeTimeout, config.loginTimeout);
    if (!secure->Handshake(static_cast<int>(bound.count()), why)) {
        server.Report(session, Error("TLS handshake failed: " + why));
        control.Disconnect();
        return false;
    }
    session.controlTls_ = std::move(secure);
    control.SetTransport(*session.controlTls_);
    if (session.implicitTls_) {
        // Implicit TLS protects the data connections from the start.
        session.bufferSizeSet_ = true;
        session.protectData_ = true;
    }
    return true;
}

void Commands::Execute(Server& server, Session& session, const CommandSpec& entry, std::string_view argument) {
    session.answered_ = false;
    // RNTO must follow RNFR directly.
    if (entry.command != Command::kRnto) session.renameFrom_.clear();
    Reply reply;
    if (CommandRunner::Admissible(session, entry, argument, reply)) {
        try {
            reply = CommandRunner{server, session, argument}.Run(entry.command);
        } catch (const std::exception& e) {
            if (entry.failureCode == 0 || session.answered_) throw;
            reply = Reply(entry.failureCode, e.what());
        }
    }
    Connection& control = session.connection_;
    if (control.IsConnected()) control.WriteReply(reply);
    if (entry.closes) {
        session.quit_ = true;
        control.FinishTransport();
        control.Disconnect();
    }
}

}  // namespace corvane::ftp

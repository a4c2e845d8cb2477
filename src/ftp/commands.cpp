#include "ftp/commands.h"

#include <array>
#include <charconv>
#include <random>

#include "ftp/errors.h"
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

// "h1,h2,h3,h4,p1,p2" of the 227 reply.
std::string PassiveText(const Endpoint& bound) {
    std::string text;
    const auto& bytes = bound.Bytes();
    const std::size_t first = bound.IsMappedV4() ? 12 : 0;
    if (!bound.IsV6() || bound.IsMappedV4()) {
        for (std::size_t i = first; i < first + 4; ++i) text.append(std::to_string(bytes[i])).push_back(',');
    } else {
        // An IPv6 address has no PASV form; it goes out as its text.
        for (char c : bound.Text()) text.push_back(c == '.' ? ',' : c);
        text.push_back(',');
    }
    return text + std::to_string(bound.Port() / 256) + "," + std::to_string(bound.Port() % 256);
}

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
        Reply reply = up ? Reply(212, Quoted(directory) + " is working directory.") : Reply(250, Successful("CWD"));
        session.SetWorkingDir(std::move(directory));
        return reply;
    }

    Reply Pwd() { return Reply(257, Quoted(session.WorkingDir()) + " is working directory."); }

    static Reply Done(Outcome outcome, Reply success) { return outcome ? std::move(*outcome) : std::move(success); }

    Reply Mkd() { return Done(App().MakeDirectory(session, PathOf(argument)), Reply(257, kFileActionOkay)); }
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

    // --- transfer parameters ---

    Reply OneLetter(const char* what) {
        return Reply(200, std::string(what) + " set to " + platform::AsciiUpper(argument[0]) + ".");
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
        session.restartOffset_ = NumberOrZero(argument);
        return Reply(350, kPending);
    }

    // --- data connections ---

    // Only the client's own host and a port from 1024 up are accepted, so
    // the server can never be made to connect to a third party (bounce
    // attacks) or to a privileged service.
    Reply Port() {
        const std::optional<Endpoint> target = ParsePortArgument(argument);
        if (!target) return Reply(501, kSyntaxError);
        // Nor to the server's own ports: it would serve itself whatever an
        // uploaded file says.
        const bool itself = target->SameHost(session.Local()) && server.ListensOn(target->Port());
        if (!target->SameHost(session.Peer()) || target->Port() < 1024 || itself)
            return Reply(500, "Illegal PORT command.");
        session.NewDataChannel(*target, false);
        return Reply(200, Successful("PORT"));
    }

    Reply Pasv() {
        DataChannel& channel = session.NewDataChannel(session.Peer(), true);
        try {
            channel.Listener().Listen(session.Local());
        } catch (const SocketError& e) {
            session.DropDataChannel();
            server.Report(session, e);
            return Reply(425, "Can't open data connection.");
        }
        channel.Listener().SetIdleDeadline(std::chrono::steady_clock::now() + Settings().passiveIdleTimeout);
        return Reply(227, "Entering Passive Mode (" + PassiveText(channel.Listener().Bound()) + ").");
    }

    // Sends the preliminary reply, opens the data connection and hands the
    // transfer to the channel (which sends a small one right here). When the
    // connection cannot be made the client gets 425 and the stream is freed
    // at once.
    Reply StartTransfer(Transfer transfer, const Reply& preliminary, std::int64_t sizeBefore = -1) {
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
            return Reply(425, "Can't open data connection.");
        }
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
        return StartTransfer(Transfer{std::move(stream), {}, false}, kOpening);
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
            // never asks for more than the disk has free.
            if (session.allocSize_ > sizeBefore) {
                const std::int64_t free = platform::FreeSpaceOf(stream.WriteDescriptor());
                if (free >= 0 && session.allocSize_ - sizeBefore > free)
                    return Reply(552, "Requested file action aborted: exceeded storage allocation.");
                stream.SetSize(session.allocSize_);
                restoreSize = sizeBefore;
            }
            stream.Seek(restart);
        }
        const Reply preliminary(150, unique ? "FILE: " + LastComponent(upload.path) : kDataConnectionOpening);
        return StartTransfer(Transfer{std::move(upload.stream), {}, true}, preliminary, restoreSize);
    }

    // The listing of the argument's folder, to be read while it is sent, or
    // the handler's reply.
    Result<std::unique_ptr<ListingText>> ListingOf(bool namesOnly) {
        const char separator = Separator();
        std::string path = PathOf(argument);
        if (path.empty() || path[0] != separator) path.push_back(separator);
        Result<Listing> listing = App().ListDirectory(session, path);
        if (!listing.HasValue()) return std::move(listing.Answer());
        const auto today = std::chrono::floor<std::chrono::days>(LocalTimeOf(platform::CurrentClock().Now()));
        const ListStyle style = Settings().system == System::kDos ? ListStyle::kDos : ListStyle::kUnix;
        return std::make_unique<ListingText>(std::move(listing.Value()), style, namesOnly, today);
    }

    Reply List(bool namesOnly) {
        Result<std::unique_ptr<ListingText>> text = ListingOf(namesOnly);
        if (!text.HasValue()) return std::move(text.Answer());
        static const Reply kOpening(125, kDataConnectionOpening);
        Transfer transfer{nullptr, {}, false};
        transfer.listingText = std::move(text.Value());
        return StartTransfer(std::move(transfer), kOpening);
    }

    // The listing on the control connection, between two 211 lines, in one
    // write.
    Reply Stat() {
        Result<std::unique_ptr<ListingText>> text = ListingOf(false);
        if (!text.HasValue()) return std::move(text.Answer());
        std::string reply = Reply(211, kDataConnectionOpening).Wire();
        while (!text.Value()->Next(reply)) {
        }
        Reply(211, "End of Status").AppendTo(reply);
        Control().Write(reply);
        return {};
    }

    Reply Abor() {
        DataChannel* channel = session.dataChannel_.get();
        if (channel == nullptr || !channel->Running()) return Reply(226, Successful("ABOR"));
        channel->Abort();  // the transfer answers 426
        return Reply(226, "Closing data connection.");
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

    Reply Help() {
        return Reply(214, Settings().help.empty() ? std::vector<std::string>{"HELP Command"} : Settings().help);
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
        case Command::kType: return OneLetter("Type");
        case Command::kMode: return OneLetter("Mode");
        case Command::kStru: return OneLetter("Structure");
        case Command::kAllo: return Allo();
        case Command::kRest: return Rest();
        case Command::kPort: return Port();
        case Command::kPasv: return Pasv();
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
        case Command::kFeat: return Reply(502, "Syntax error, command unrecognized.");
        case Command::kOpts: return Reply(202, NotImplemented("OPTS"));
        case Command::kOptsUtf8: return Reply(502, "Command not implemented on this server.");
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
        control.Disconnect();
    }
}

}  // namespace corvane::ftp

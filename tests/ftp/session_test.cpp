// Sessions over 127.0.0.1: greeting, dispatch, login, the command table's
// replies, line reading, and the server's life cycle.

#include <sys/socket.h>

#include <cerrno>
#include <thread>

#include "ftp/errors.h"
#include "platform/socket.h"
#include "server_fixture.h"

namespace corvane::ftp::testing {
namespace {

using Calls = std::vector<std::string>;

TEST_F(FtpServerTest, BeforeLoginOnlyOpenCommandsAnswer) {
    Start();
    auto c = NewClient(false);
    c->SendRaw("\r\n");  // an empty line gets no reply at all
    EXPECT_EQ(c->Command("NOOP"), "200 NOOP Command successful.");
    const std::string help = c->Command("HELP");
    EXPECT_TRUE(help.starts_with("214-The following commands are recognized:\n USER PASS ")) << help;
    EXPECT_TRUE(help.ends_with(" MLSD MLST CLNT\n214 Help OK.")) << help;
    EXPECT_EQ(c->Command("HELP mfmt"), "214 Syntax: MFMT <sp> YYYYMMDDhhmmss <sp> pathname");
    EXPECT_EQ(c->Command("HELP BOGUS"), "502 Unknown command \"BOGUS\".");
    for (const char* line : {"CWD /pub", "PWD", "LIST", "SYST", "cwd /pub", "MLSD", "MDTM x", "MFMT 20240101000000 x"})
        EXPECT_EQ(c->Command(line), "530 Not logged in.") << line;
    EXPECT_EQ(c->Command("OPTS UTF8 ON"), "200 UTF8 set to on.");
    EXPECT_EQ(c->Command("OPTS UTF8 OFF"), "504 Command not implemented for that parameter.");
    EXPECT_EQ(c->Command("CLNT curious client 1.0"), "200 Noted.");
    EXPECT_EQ(c->Command("NOOPX"), "500 Syntax error, command unrecognized.");
    // Only the features of the table's commands, each once, in the RFC 2389
    // form (inner lines without a code).
    EXPECT_EQ(c->Command("FEAT"),
              "211-Features:\n UTF8\n EPRT\n EPSV\n REST STREAM\n SIZE\n MDTM\n MFMT\n"
              " MLST type*;size*;modify*;perm*;unique*;\n211 End");
    EXPECT_EQ(c->Command("PASS x"), "503 Login with USER first.");
    EXPECT_EQ(c->Command("USER"), "332 Need account for login.");
}

TEST_F(FtpServerTest, LoginStateMachine) {
    Start();
    auto c = NewClient(false);
    EXPECT_EQ(c->Command("USER alice"), "331 User name okay, need password.");
    EXPECT_EQ(c->Command("PASS wrong"), "530 Not logged in.");
    EXPECT_EQ(c->Command("PASS secret"), "230 User logged in, proceed.");  // no new USER needed
    EXPECT_EQ(c->Command("PWD"), "257 \"/\" is working directory.");
    EXPECT_EQ(c->Command("USER bob"), "331 User name okay, need password.");
    EXPECT_EQ(c->Command("CWD /pub"), "530 Not logged in.");
    EXPECT_EQ(c->Command("PASS secret"), "530 Not logged in.");
    EXPECT_EQ(c->Command("USER alice"), "331 User name okay, need password.");
    EXPECT_EQ(c->Command("PASS secret"), "230 User logged in, proceed.");
    EXPECT_EQ(c->Command("REIN"), "220 Service ready for new user.");
    EXPECT_EQ(c->Command("PWD"), "530 Not logged in.");
}

TEST_F(FtpServerTest, AnonymousLoginWhenAllowed) {
    config_.allowAnonymous = true;
    Start();
    auto c = NewClient(false);
    EXPECT_EQ(c->Command("USER Anonymous"), "331 Anonymous login OK, send e-mail as password.");
    EXPECT_EQ(c->Command("PASS nobody"), "530 Not logged in.");  // neither "@" nor "."
    EXPECT_EQ(c->Command("PASS me@home"), "503 Login with USER first.");
    EXPECT_EQ(c->Command("USER ftp"), "331 Anonymous login OK, send e-mail as password.");
    EXPECT_EQ(c->Command("PASS me@home"), "230 Anonymous user logged in, proceed.");
}

TEST_F(FtpServerTest, CommandTableReplies) {
    app_->AddFile("/pub/a.txt", "12345");
    Start();
    auto c = NewClient();
    const std::pair<const char*, const char*> table[] = {
        {"SYST", "215 WIN32"},  // the engine's default; the program answers as UNIX
        {"SITE HELP", "214-The following SITE commands are supported:\n214  HELP  DIRSTYLE"},
        {"SITE whatever", "214 UNIX directory structure."},
        {"TYPE I", "200 Type set to I."},
        {"type x", "504 Command not implemented for that parameter."},
        {"TYPE E", "504 Command not implemented for that parameter."},
        {"TYPE a n", "200 Type set to A."},
        {"TYPE L 8", "200 Type set to L."},
        {"TYPE", "501 Syntax error in parameters or arguments."},
        {"MODE S", "200 Mode set to S."},
        {"MODE Z", "504 Command not implemented for that parameter."},
        {"MODE b", "504 Command not implemented for that parameter."},
        {"MODE", "501 Syntax error in parameters or arguments."},
        {"STRU F", "200 Structure set to F."},
        {"STRU R", "504 Command not implemented for that parameter."},
        {"STRU FF", "501 Syntax error in parameters or arguments."},
        {"ALLO 100", "200 ALLO Command successful."},
        {"REST 5", "350 Restarting at 5. Send STORE or RETRIEVE."},
        {"REST five", "501 Syntax error in parameters or arguments."},
        {"ACCT x", "202 \"ACCT\" Command not implemented."},
        {"SMNT x", "250 Requested file action okay, completed."},
        {"OPTS MLST size;Type;bogus;", "200 MLST OPTS type;size;"},
        {"OPTS WHATEVER", "501 Option not understood."},
        {"ABOR", "226 ABOR Command successful."},
        {"CWD pub", "250 CWD Command successful."},
        {"XPWD", "257 \"/pub\" is working directory."},
        {"SIZE a.txt", "213 5"},
        {"SIZE missing", "550 Requested action aborted: local error in processing."},
        {"MKD new", "257 \"/pub/new\" created."},
        {"MKD a\"b", "257 \"/pub/a\"\"b\" created."},  // quotes inside are doubled
        {"XRMD new", "250 Requested file action okay, completed."},
        {"CWD /nowhere", "550 No such folder."},  // the application's own reply
        {"PWD", "257 \"/pub\" is working directory."},
        {"CDUP", "250 \"/\" is working directory."},
        {"XCUP", "250 \"/\" is working directory."},  // ".." never goes above "/"
        {"RNTO b.txt", "503 Bad sequence of commands."},
        {"RNFR pub/a.txt", "350 Requested file action pending further information."},
        {"RNTO pub/b.txt", "250"},
        {"RNTO pub/c.txt", "503 Bad sequence of commands."},  // RenameFrom was cleared
        {"RNFR pub/b.txt", "350 Requested file action pending further information."},
        {"NOOP", "200 NOOP Command successful."},
        {"RNTO pub/c.txt", "503 Bad sequence of commands."},  // not directly after RNFR
        {"DELE pub/b.txt", "250 Requested file action okay, completed."},
        {"RETR x", "425 Use PORT or PASV first."},
        {"STOR x", "425 Use PORT or PASV first."},
        {"STOU", "425 Use PORT or PASV first."},
        {"APPE x", "425 Use PORT or PASV first."},
        {"LIST", "425 Use PORT or PASV first."},
        {"NLST", "425 Use PORT or PASV first."},
        {"QUIT", "221 Goodbye."},
    };
    for (const auto& [line, reply] : table) EXPECT_EQ(c->Command(line), reply) << line;
    EXPECT_TRUE(c->WaitClosed());
    // Paths reach the application combined with the working directory; the
    // refused transfers never raised an event.
    const Calls calls = app_->Calls();
    for (const char* expected : {"CWD /pub", "SIZE /pub/a.txt", "MKD /pub/new", "RMD /pub/new", "CWD /nowhere", "CWD /",
                                 "RNTO /pub/a.txt /pub/b.txt", "DELE /pub/b.txt"}) {
        EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;
    }
    for (const auto& call : calls) {
        EXPECT_NE(call.rfind("RETR", 0), 0u) << call;
        EXPECT_NE(call.rfind("STOR", 0), 0u) << call;
        EXPECT_NE(call.rfind("LIST", 0), 0u) << call;
    }
}

TEST_F(FtpServerTest, PathsReachTheApplicationNormalised) {
    app_->AddFolder("/pub/sub");
    app_->AddFile("/pub/a.txt", "abc");
    Start();
    auto c = NewClient();
    c->Command("CWD /pub");
    app_->ClearCalls();
    const std::pair<const char*, const char*> cases[] = {
        {"CWD", "CWD /pub"},
        {"CWD .", "CWD /pub"},
        {"CWD sub/../sub/.//", "CWD /pub/sub"},
        {"CWD /../../pub", "CWD /pub"},
        {"SIZE ./a.txt", "SIZE /pub/a.txt"},
        {"SIZE //pub///a.txt", "SIZE /pub/a.txt"},
        {"MDTM ../pub/a.txt", "FACTS /pub/a.txt"},
    };
    for (const auto& [line, call] : cases) {
        app_->ClearCalls();
        c->Command(line);
        EXPECT_EQ(app_->Calls(), Calls{call}) << line;
    }
    EXPECT_EQ(c->Command("PWD"), "257 \"/pub\" is working directory.");
}

TEST_F(FtpServerTest, HandlerExceptionBecomes550OnlyWhereTheTableSaysSo) {
    app_->makeDirectory = [](const std::string&) -> Outcome { throw std::runtime_error("disk says no"); };
    app_->retrieveError = "locked file";
    Start();
    auto c = NewClient();
    c->Pasv();
    EXPECT_EQ(c->Command("RETR x"), "550 locked file");
    EXPECT_EQ(c->Command("NOOP"), "200 NOOP Command successful.");
    c->Send("MKD x");  // no exception code: the session ends without a reply
    std::string rest;
    EXPECT_TRUE(c->WaitClosed(5000, &rest));
    EXPECT_EQ(rest, "");
    EXPECT_TRUE(app_->WaitForCall("EXCEPTION disk says no"));
}

TEST_F(FtpServerTest, LineReading) {
    Start();
    auto c = NewClient(false);
    c->SendRaw("NOOP\n");  // bare LF ends a line too
    EXPECT_EQ(c->ReadReply(), "200 NOOP Command successful.");
    c->SendRaw("NO");
    c->SendRaw("OP\r\nNOOP\r\n");  // pieces and two lines in one packet
    EXPECT_EQ(c->ReadReply(), "200 NOOP Command successful.");
    EXPECT_EQ(c->ReadReply(), "200 NOOP Command successful.");
    c->SendRaw(std::string(16383, 'A') + "\r\n");  // CR included, at the limit: just unknown
    EXPECT_EQ(c->ReadReply(), "500 Syntax error, command unrecognized.");
    c->SendRaw(std::string(16385, 'A'));
    EXPECT_TRUE(c->WaitClosed());
    EXPECT_TRUE(app_->WaitForCall("EXCEPTION Max line length exceeded."));
}

TEST_F(FtpServerTest, PeerClosingAfterCompleteAndIncompleteLines) {
    Start();
    {
        auto c = NewClient(false);
        c->SendRaw("NOOP\r\n");
        ::shutdown(c->fd, SHUT_WR);
        EXPECT_EQ(c->ReadReply(), "200 NOOP Command successful.");  // handled before the session ends
        EXPECT_TRUE(c->WaitClosed());
    }
    EXPECT_TRUE(app_->WaitForCall("EXCEPTION Connection Closed Gracefully."));
    EXPECT_TRUE(app_->WaitForCall("DISCONNECT"));
    app_->ClearCalls();
    {
        auto c = NewClient(false);
        EXPECT_EQ(c->Command("USER alice"), "331 User name okay, need password.");
        c->SendRaw("PASS secret");
        ::shutdown(c->fd, SHUT_WR);
        EXPECT_TRUE(c->WaitClosed());
    }
    EXPECT_TRUE(app_->WaitForCall("EXCEPTION Connection Closed Gracefully."));
    EXPECT_TRUE(app_->WaitForCall("DISCONNECT"));
    EXPECT_EQ(app_->Calls(), (Calls{"EXCEPTION Connection Closed Gracefully.", "DISCONNECT"}));  // no LOGIN
}

TEST_F(FtpServerTest, GreetingWithLineBreaksAndMultiLineHelp) {
    app_->greeting = Reply(220, std::vector<std::string>{"Welcome\r\nto the server"});
    config_.help = {"one", "two"};
    Start();
    TestClient c(port_);
    EXPECT_EQ(c.ReadLine(), "220 Welcome");
    EXPECT_EQ(c.ReadLine(), "to the server");
    EXPECT_EQ(c.Command("HELP me"), "214-one\n214 two");
}

TEST_F(FtpServerTest, FullServerTellsTheExtraClientWhyBeforeClosing) {
    config_.maxConnections = 1;
    Start();
    auto first = NewClient(false);
    TestClient extra(port_);
    std::string bytes;
    EXPECT_TRUE(extra.WaitClosed(5000, &bytes));
    EXPECT_EQ(bytes, "421 Too many connections, try later.\r\n");
    EXPECT_EQ(first->Command("QUIT"), "221 Goodbye.");
    first->WaitClosed();
    // Once the first session has left, a new client is served.
    for (int i = 0; i < 100 && server_->SessionCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto again = NewClient(false);
    EXPECT_EQ(again->Command("NOOP"), "200 NOOP Command successful.");
}

TEST_F(FtpServerTest, SessionsAreListedAndKickedByAddress) {
    Start();
    auto a = NewClient();
    EXPECT_EQ(a->Command("CWD /pub"), "250 CWD Command successful.");
    auto b = NewClient(false);
    EXPECT_EQ(b->Command("NOOP"), "200 NOOP Command successful.");
    const auto sessions = server_->Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    int loggedIn = 0;
    for (const auto& s : sessions) {
        EXPECT_EQ(s.peer.Text(), "127.0.0.1");
        EXPECT_NE(s.peer.Port(), 0);
        if (s.loggedIn) {
            ++loggedIn;
            EXPECT_EQ(s.userName, "alice");
            EXPECT_EQ(s.workingDir, "/pub");
        }
    }
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(server_->DisconnectPeer(*Endpoint::Parse("127.0.0.9")), 0u);
    EXPECT_EQ(server_->DisconnectPeer(*Endpoint::Parse("::ffff:127.0.0.1")), 2u);  // the same host
    EXPECT_TRUE(a->WaitClosed());
    EXPECT_TRUE(b->WaitClosed());
}

TEST_F(FtpServerTest, StopClosesIdleClientsAndTheSamePortServesAgain) {
    Start();
    auto a = NewClient();
    auto b = NewClient(false);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(server_->Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - started, config_.stopWait);
    EXPECT_FALSE(server_->IsRunning());
    EXPECT_EQ(server_->SessionCount(), 0u);
    EXPECT_TRUE(a->WaitClosed());
    EXPECT_TRUE(b->WaitClosed());

    // The port is free again at once, although the closed sessions left
    // their connections behind.
    config_.bindings = {*Endpoint::Parse("127.0.0.1", port_)};
    Start();
    auto c = NewClient();
    EXPECT_EQ(c->Command("PWD"), "257 \"/\" is working directory.");
}

TEST_F(FtpServerTest, StopReportsSessionsThatDoNotEnd) {
    std::atomic<bool> release{false};
    app_->changeDirectory = [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    config_.stopWait = std::chrono::milliseconds(300);
    Start();
    auto c = NewClient();
    c->Send("CWD /pub");
    for (int i = 0; i < 200 && app_->Calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(server_->Stop());
    EXPECT_FALSE(server_->IsRunning());
    release = true;  // the session then ends and the server can be destroyed
    server_.reset();
}

TEST_F(FtpServerTest, PortInUseFailsTheStart) {
    Start();
    Handler plain;
    Server other(plain);
    Config taken;
    taken.bindings = {*Endpoint::Parse("127.0.0.1", port_)};
    try {
        other.Start(taken);
        ADD_FAILURE() << "started on a port in use";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.Errno(), EADDRINUSE);
    }
    EXPECT_FALSE(other.IsRunning());
}

// A client on IPv6 loopback: the binding, the session list and the PORT
// check all go by its IPv6 address.
TEST_F(FtpServerTest, SessionOverIPv6) {
    config_.bindings = {*Endpoint::Parse("::1")};
    Start();
    TestClient c;
    ASSERT_EQ(platform::CreateStreamSocket(c.fd, true), 0);
    ASSERT_EQ(platform::ConnectSocket(c.fd, *Endpoint::Parse("::1", port_), 5000), 0);
    EXPECT_EQ(c.ReadReply(), "220 Test server ready");
    c.Login();
    EXPECT_EQ(c.Command("CWD /pub"), "250 CWD Command successful.");
    const auto sessions = server_->Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].peer.Text(), "::1");
    EXPECT_EQ(sessions[0].workingDir, "/pub");
    TestListener v4;  // PORT carries IPv4 only: this client is sent to EPRT
    EXPECT_EQ(c.Command("PORT " + v4.PortArgument()), "522 Network protocol not supported, use (2).");
    EXPECT_EQ(server_->DisconnectPeer(*Endpoint::Parse("127.0.0.1")), 0u);
    EXPECT_EQ(server_->DisconnectPeer(*Endpoint::Parse("::1")), 1u);
    EXPECT_TRUE(c.WaitClosed());
}

}  // namespace
}  // namespace corvane::ftp::testing

namespace corvane::ftp::testing {
namespace {

// A server whose handler implements nothing.
TEST(FtpServerWithPlainHandler, AnswersNotImplemented) {
    Handler plain;
    Server server(plain);
    Config config;
    config.bindings = {*Endpoint::Parse("127.0.0.1")};
    config.allowAnonymous = true;
    server.Start(config);
    TestClient c(server.Listening().at(0).Port());
    c.ReadReply();
    EXPECT_EQ(c.Command("USER a"), "331 User name okay, need password.");
    EXPECT_EQ(c.Command("PASS b"), "530 Not logged in.");
    c.Command("USER anonymous");
    EXPECT_EQ(c.Command("PASS a@b"), "230 Anonymous user logged in, proceed.");
    const std::pair<const char*, const char*> table[] = {
        {"CWD x", "550 \"CWD\" Command not implemented."},
        {"CDUP", "550 \"CWD\" Command not implemented."},
        {"MKD x", "550 \"MKD\" Command not implemented."},
        {"XRMD x", "550 \"RMD\" Command not implemented."},
        {"DELE x", "550 Requested file action not taken."},
        {"RNFR x", "350 Requested file action pending further information."},
        {"RNTO y", "550 Requested file action not taken."},
        {"SIZE x", "550 \"SIZE\" Command not implemented."},
        {"SYST", "215 WIN32"},  // the engine's default; the program answers as UNIX
        {"SITE x", "214 MS-DOS directory structure."},
    };
    for (const auto& [line, reply] : table) EXPECT_EQ(c.Command(line), reply) << line;
    c.Pasv();
    EXPECT_EQ(c.Command("RETR x"), "550 \"RETR\" Command not implemented.");
    EXPECT_EQ(c.Command("APPE x"), "550 \"APPE\" Command not implemented.");
    c.Send("LIST");  // a listing needs the application: the session ends
    EXPECT_TRUE(c.WaitClosed());
}

TEST(FtpServerConfig, EmulateSwitchesOnlyStockSystemTypes) {
    Config config;
    config.Emulate(System::kUnix);
    EXPECT_EQ(config.systemType, "WIN32");
    config.systemType = "windows 9x/nt.";
    config.Emulate(System::kVax);
    EXPECT_EQ(config.systemType, "UNIX type: L8.");
    config.Emulate(System::kDos);
    EXPECT_EQ(config.systemType, "Windows 9x/NT.");
}

}  // namespace
}  // namespace corvane::ftp::testing

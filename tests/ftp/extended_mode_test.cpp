// EPSV and EPRT over IPv4 and IPv6, EPSV ALL, PASV's announced address and
// port range, and moving a running server to new bindings and limits.

#include <cerrno>

#include "ftp/errors.h"
#include "server_fixture.h"

namespace corvane::ftp::testing {
namespace {

using corvane::testing::ConnectTo;
using corvane::testing::HasIpv6Loopback;
using corvane::testing::Loopback;

const char* const k150 = "150 File status okay; about to open data connection.";
const char* const k226 = "226 Closing data connection.";
const char* const kSyntax = "501 Syntax error in parameters or arguments.";
const char* const kEpsvOnly = "503 Bad sequence of commands: only EPSV after EPSV ALL.";

// RETR over an EPSV connection to `server`'s address; the bytes received.
std::string EpsvDownload(TestClient& c, const std::string& serverIp, const std::string& path) {
    const std::uint16_t dataPort = c.Epsv();
    if (dataPort == 0) return "no EPSV";
    const int fd = ConnectTo(*Endpoint::Parse(serverIp, dataPort));
    c.Send("RETR " + path);
    EXPECT_EQ(c.ReadReply(), k150);
    std::string data = ReadUntilClosed(fd, 5000);
    CloseFd(fd);
    EXPECT_EQ(c.ReadReply(), k226);
    return data;
}

// RETR over an active connection the server makes to `listener`.
std::string ActiveDownload(TestClient& c, TestListener& listener, const std::string& path) {
    c.Send("RETR " + path);
    EXPECT_EQ(c.ReadReply(), k150);
    const int fd = listener.Accept();
    if (fd < 0) return "no connection";
    std::string data = ReadUntilClosed(fd, 5000);
    CloseFd(fd);
    EXPECT_EQ(c.ReadReply(), k226);
    return data;
}

// A port free at the moment on 127.0.0.1.
std::uint16_t FreePort() {
    TestListener probe;
    return probe.port;
}

TEST_F(FtpServerTest, EprtAndEpsvArgumentsOverIPv4) {
    app_->AddFile("/a.bin", "active bytes");
    Start();
    auto c = NewClient();
    TestListener other("127.0.0.2");
    TestListener mine;
    const std::string port = std::to_string(mine.port);
    const std::pair<std::string, std::string> table[] = {
        // Bounces: another host, a privileged port, the server's own port.
        {other.EprtArgument(), "500 Illegal EPRT command."},
        {"|1|127.0.0.1|21|", "500 Illegal EPRT command."},
        {"|1|127.0.0.1|" + std::to_string(port_) + "|", "500 Illegal EPRT command."},
        // Families: unknown, or not the control connection's.
        {"|3|127.0.0.1|" + port + "|", "522 Network protocol not supported, use (1)."},
        {"|2|::1|" + port + "|", "522 Network protocol not supported, use (1)."},
        // Malformed.
        {"", kSyntax},
        {"|1|127.0.0.1|" + port, kSyntax},
        {"|1|127.0.0.1|" + port + "|x", kSyntax},
        {"|1||" + port + "|", kSyntax},
        {"|1|127.0.0.1|0|", kSyntax},
        {"|1|127.0.0.1|65536|", kSyntax},
        {"|1|127.0.0.1|+5000|", kSyntax},
        {"|x|127.0.0.1|" + port + "|", kSyntax},
        {"|1|::1|" + port + "|", kSyntax},
        {"|1|localhost|" + port + "|", kSyntax},
        {"|1|127.1|" + port + "|", kSyntax},
        {" 1 127.0.0.1 " + port + " ", kSyntax},
    };
    for (const auto& [argument, reply] : table) EXPECT_EQ(c->Command("EPRT " + argument), reply) << argument;
    EXPECT_EQ(c->Command("RETR a.bin"), "425 Use PORT or PASV first.");
    EXPECT_EQ(other.Accept(200), -1);  // no connection was ever made

    EXPECT_EQ(c->Command("EPSV 2"), "522 Network protocol not supported, use (1).");
    EXPECT_EQ(c->Command("EPSV x"), kSyntax);
    EXPECT_EQ(c->Command("EPRT !1!127.0.0.1!" + port + "!"), "200 EPRT Command successful.");  // any delimiter
    EXPECT_EQ(ActiveDownload(*c, mine, "a.bin"), "active bytes");
    EXPECT_EQ(EpsvDownload(*c, "127.0.0.1", "a.bin"), "active bytes");
}

TEST_F(FtpServerTest, EpsvRefusesForeignDataConnection) {
    app_->AddFile("/a.bin", "passive bytes");
    Start();
    auto c = NewClient();
    EXPECT_EQ(c->Command("EPSV 1").rfind("229 Entering Extended Passive Mode (|||", 0), 0u);
    const std::uint16_t dataPort = c->Epsv();
    ASSERT_NE(dataPort, 0);
    c->Send("RETR a.bin");
    EXPECT_EQ(c->ReadReply(), k150);
    const int intruder = ConnectLoopback(dataPort, "127.0.0.2");
    ASSERT_GE(intruder, 0);
    bool closed = false;
    EXPECT_EQ(ReadUntilClosed(intruder, 5000, &closed), "");
    EXPECT_TRUE(closed);
    CloseFd(intruder);
    const int fd = ConnectLoopback(dataPort);
    EXPECT_EQ(ReadUntilClosed(fd, 5000), "passive bytes");
    CloseFd(fd);
    EXPECT_EQ(c->ReadReply(), k226);
}

TEST_F(FtpServerTest, EpsvAllLeavesOnlyEpsvUntilRein) {
    app_->AddFile("/a.bin", "data");
    Start();
    auto c = NewClient();
    TestListener mine;
    EXPECT_EQ(c->Command("EPSV all"), "200 EPSV ALL Command successful.");
    EXPECT_EQ(c->Command("PORT " + mine.PortArgument()), kEpsvOnly);
    EXPECT_EQ(c->Command("EPRT " + mine.EprtArgument()), kEpsvOnly);
    EXPECT_EQ(c->Command("PASV"), kEpsvOnly);
    EXPECT_EQ(EpsvDownload(*c, "127.0.0.1", "a.bin"), "data");
    EXPECT_EQ(c->Command("REIN"), "220 Service ready for new user.");
    c->Login();
    EXPECT_EQ(c->Command("PORT " + mine.PortArgument()), "200 PORT Command successful.");
}

TEST_F(FtpServerTest, ExtendedModesOverIPv6) {
    if (!HasIpv6Loopback()) GTEST_SKIP() << "no ::1 on this machine";
    app_->AddFile("/a.bin", "six");
    config_.bindings = {*Endpoint::Parse("::1")};
    Start();
    TestClient c;
    ASSERT_TRUE(c.ConnectTo(*Endpoint::Parse("::1", port_)));
    EXPECT_EQ(c.ReadReply(), "220 Test server ready");
    c.Login();
    EXPECT_EQ(c.Command("PASV"), "522 PASV is for IPv4, use EPSV.");
    EXPECT_EQ(c.Command("EPSV 1"), "522 Network protocol not supported, use (2).");
    EXPECT_EQ(EpsvDownload(c, "::1", "a.bin"), "six");

    TestListener v6("::1");
    TestListener v4;
    EXPECT_EQ(c.Command("EPRT " + v4.EprtArgument()), "522 Network protocol not supported, use (2).");
    EXPECT_EQ(c.Command("EPRT |2|::1|80|"), "500 Illegal EPRT command.");
    EXPECT_EQ(c.Command("EPRT |2|::2|" + std::to_string(v6.port) + "|"), "500 Illegal EPRT command.");
    EXPECT_EQ(c.Command("EPRT " + v6.EprtArgument()), "200 EPRT Command successful.");
    EXPECT_EQ(ActiveDownload(c, v6, "a.bin"), "six");
}

TEST_F(FtpServerTest, PassivePortRangeAndAnnouncedAddress) {
    app_->AddFile("/a.bin", "data");
    const std::uint16_t only = FreePort();
    config_.passivePortFirst = only;
    config_.passivePortLast = only;
    config_.passiveAddress = *Endpoint::Parse("10.1.2.3");
    Start();
    auto c = NewClient();
    const std::string announced =
        "227 Entering Passive Mode (10,1,2,3," + std::to_string(only / 256) + "," + std::to_string(only % 256) + ").";
    EXPECT_EQ(c->Command("PASV"), announced);
    // The one port of the range is taken by that listener: another session
    // is told so instead of being given a port outside the range.
    auto other = NewClient();
    EXPECT_EQ(other->Command("EPSV"), "425 Can't open data connection.");
    // EPSV names no address; its port comes from the range too.
    EXPECT_EQ(c->Epsv(), only);
    const int fd = ConnectLoopback(only);
    c->Send("RETR a.bin");
    EXPECT_EQ(c->ReadReply(), k150);
    EXPECT_EQ(ReadUntilClosed(fd, 5000), "data");
    CloseFd(fd);
    EXPECT_EQ(c->ReadReply(), k226);
}

// A session connected before the change keeps working on its connection
// while new clients reach the new port under the new limit.
TEST_F(FtpServerTest, ReconfigureMovesTheListenerAndKeepsSessions) {
    app_->AddFile("/a.bin", "still here");
    Start();
    const std::uint16_t oldPort = port_;
    auto before = NewClient();

    Config moved = config_;
    moved.bindings = {Loopback(FreePort())};
    moved.maxConnections = 2;
    server_->Reconfigure(moved);
    port_ = server_->Listening().at(0).Port();
    ASSERT_NE(port_, oldPort);

    EXPECT_EQ(before->Command("PWD"), "257 \"/\" is working directory.");
    EXPECT_EQ(EpsvDownload(*before, "127.0.0.1", "a.bin"), "still here");
    EXPECT_EQ(ConnectLoopback(oldPort), -1);  // nobody listens there any more
    auto after = NewClient();
    EXPECT_EQ(EpsvDownload(*after, "127.0.0.1", "a.bin"), "still here");
    // The new limit counts the session from before the change.
    TestClient third(port_);
    EXPECT_EQ(third.ReadReply(), "421 Too many connections, try later.");

    // Asking for the port it listens on again keeps that listener.
    moved.bindings = {Loopback(port_)};
    moved.maxConnections = 0;
    server_->Reconfigure(moved);
    EXPECT_EQ(server_->Listening().at(0).Port(), port_);
    EXPECT_EQ(after->Command("NOOP"), "200 NOOP Command successful.");
    auto fourth = NewClient();
    EXPECT_EQ(fourth->Command("NOOP"), "200 NOOP Command successful.");
}

TEST_F(FtpServerTest, ReconfigureToABusyPortKeepsTheOldOne) {
    Start();
    auto before = NewClient();
    TestListener busy;  // another program holds this port
    Config moved = config_;
    moved.bindings = {Loopback(busy.port)};
    try {
        server_->Reconfigure(moved);
        ADD_FAILURE() << "the busy port was taken";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.Errno(), EADDRINUSE);
        EXPECT_NE(std::string(e.what()).find(std::to_string(busy.port)), std::string::npos) << e.what();
    }
    EXPECT_TRUE(server_->IsRunning());
    EXPECT_EQ(server_->Listening().at(0).Port(), port_);
    EXPECT_EQ(before->Command("NOOP"), "200 NOOP Command successful.");
    auto after = NewClient();
    EXPECT_EQ(after->Command("NOOP"), "200 NOOP Command successful.");
}

// From every address to one on the same port: the old listener lets go of
// the port for the new one; when the move fails it takes it back.
TEST_F(FtpServerTest, ReconfigureNarrowsTheAddressesOnTheSamePort) {
    config_.bindings = {Endpoint::AnyV4()};
    Start();
    auto before = NewClient();
    Config narrowed = config_;
    TestListener busy;
    narrowed.bindings = {Loopback(port_), Loopback(busy.port)};
    EXPECT_THROW(server_->Reconfigure(narrowed), SocketError);
    ASSERT_EQ(server_->Listening().size(), 1u);
    EXPECT_TRUE(server_->Listening()[0].IsAny());
    EXPECT_EQ(NewClient()->Command("NOOP"), "200 NOOP Command successful.");

    narrowed.bindings = {Loopback(port_)};
    server_->Reconfigure(narrowed);
    ASSERT_EQ(server_->Listening().size(), 1u);
    EXPECT_EQ(server_->Listening()[0], Loopback(port_));
    EXPECT_EQ(before->Command("NOOP"), "200 NOOP Command successful.");
    EXPECT_EQ(NewClient()->Command("NOOP"), "200 NOOP Command successful.");
}

// Several bindings of port 0 share the one port the system chooses; an
// IPv6 binding the machine cannot make is left out when it may be.
TEST_F(FtpServerTest, BindingsOfPortZeroShareOnePort) {
    config_.bindings = {*Endpoint::Parse("127.0.0.1"), *Endpoint::Parse("::1")};
    config_.ipv6Optional = true;
    Start();
    const auto listening = server_->Listening();
    if (!HasIpv6Loopback()) {
        EXPECT_EQ(listening.size(), 1u);
        return;
    }
    ASSERT_EQ(listening.size(), 2u);
    EXPECT_EQ(listening[0].Port(), listening[1].Port());
    TestClient v6;
    ASSERT_TRUE(v6.ConnectTo(*Endpoint::Parse("::1", port_)));
    EXPECT_EQ(v6.ReadReply(), "220 Test server ready");
}

}  // namespace
}  // namespace corvane::ftp::testing

// Attacks on the engine by hostile clients on loopback (throttled as any
// other address through throttleLoopback): password guessing, floods of
// connections, silent and slow clients, uploads that ask for holes or more
// than the disk has, and PORT aimed at the server itself.

#include <algorithm>
#include <atomic>
#include <thread>

#include "server_fixture.h"

namespace corvane::ftp::testing {
namespace {

using namespace std::chrono_literals;

class GuardTest : public FtpServerTest {
protected:
    GuardTest() { config_.throttleLoopback = true; }

    // Sends PASS with a wrong password `count` times on one connection.
    static void FailLogins(TestClient& client, int count) {
        client.Command("USER alice");
        for (int i = 0; i < count; ++i) EXPECT_EQ(client.Command("PASS wrong"), "530 Not logged in.");
    }
};

// Polls `condition` every 20 ms for at most five seconds.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST_F(GuardTest, FailedLoginsFromOneAddressAreBanned) {
    config_.banAfter = 3;
    config_.banTime = 120s;
    Start();
    auto guesser = NewClient(false);
    FailLogins(*guesser, 3);
    EXPECT_TRUE(app_->WaitForCall("BANNED 127.0.0.1 120"));

    // The right password no longer helps, on this connection or a new one.
    EXPECT_EQ(guesser->Command("PASS secret"), "530 Not logged in.");
    TestClient refused(port_);
    std::string bytes;
    EXPECT_TRUE(refused.WaitClosed(5000, &bytes));
    EXPECT_EQ(bytes, "421 Too many failed logins from your address, try later.\r\n");

    // Lifted by hand, the address is served again.
    server_->LiftBan(*Endpoint::Parse("127.0.0.1"));
    auto again = NewClient(false);
    EXPECT_EQ(again->Command("USER alice"), "331 User name okay, need password.");
    EXPECT_EQ(again->Command("PASS secret"), "230 User logged in, proceed.");
}

TEST_F(FtpServerTest, LoopbackClientsAreNeverThrottledByDefault) {
    config_.banAfter = 2;
    config_.maxPerAddress = 1;
    Start();
    auto first = NewClient(false);
    first->Command("USER alice");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(first->Command("PASS wrong"), "530 Not logged in.");
    auto second = NewClient();  // neither banned nor over the per-address limit
    EXPECT_EQ(second->Command("NOOP"), "200 NOOP Command successful.");
    for (const std::string& call : app_->Calls()) EXPECT_EQ(call.rfind("BANNED", 0), std::string::npos) << call;
}

// The delay of a failed password is waited on the guessing session's own
// thread: another client is answered while the guesser still waits.
TEST_F(GuardTest, FailedPasswordDelayNeverHoldsOtherSessions) {
    config_.banAfter = 0;
    Start();
    auto guesser = NewClient(false);
    FailLogins(*guesser, 4);
    auto other = NewClient(false);
    guesser->Send("PASS wrong");  // the fifth failure waits over a second
    EXPECT_EQ(other->Command("NOOP"), "200 NOOP Command successful.");
    EXPECT_EQ(guesser->ReadReply(0), "") << "answered before the other session";
    EXPECT_EQ(guesser->ReadReply(), "530 Not logged in.");
}

TEST_F(GuardTest, TooManySessionsFromOneAddressAreRefused) {
    config_.maxPerAddress = 2;
    Start();
    auto first = NewClient(false);
    auto second = NewClient(false);
    TestClient third(port_);
    std::string bytes;
    EXPECT_TRUE(third.WaitClosed(5000, &bytes));
    EXPECT_EQ(bytes, "421 Too many connections from your address.\r\n");
    EXPECT_EQ(first->Command("NOOP"), "200 NOOP Command successful.");
}

TEST_F(GuardTest, SilentClientIsClosedAfterLoginTimeout) {
    config_.loginTimeout = 1s;
    config_.idleTimeout = 1s;
    Start();
    auto silent = NewClient(false);
    // Dribbling a command one byte at a time does not stretch the limit.
    auto dribbler = NewClient(false);
    auto idle = NewClient();
    for (const char c : std::string("NOOP")) {
        dribbler->SendRaw(std::string(1, c));
        std::this_thread::sleep_for(300ms);
    }
    std::string bytes;
    EXPECT_TRUE(silent->WaitClosed(5000, &bytes));
    EXPECT_EQ(bytes, "421 Login timed out, closing control connection.\r\n");
    EXPECT_TRUE(dribbler->WaitClosed(5000, &bytes));
    EXPECT_EQ(bytes.substr(0, 4), "421 ");
    EXPECT_TRUE(idle->WaitClosed(5000, &bytes));
    EXPECT_EQ(bytes, "421 Idle too long, closing control connection.\r\n");
    // The limit counts from the connection, not from when the server began
    // waiting for it: after more than the limit without new clients, the next
    // one still has its whole time.
    auto late = NewClient(false);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(late->Command("USER alice"), "331 User name okay, need password.");
}

TEST_F(FtpServerTest, PortToTheServersOwnPortIsRefused) {
    Start();
    auto c = NewClient();
    const std::string self = "127,0,0,1," + std::to_string(port_ / 256) + "," + std::to_string(port_ % 256);
    EXPECT_EQ(c->Command("PORT " + self), "500 Illegal PORT command.");
    TestListener other;
    EXPECT_EQ(c->Command("PORT " + other.PortArgument()), "200 PORT Command successful.");
}

TEST_F(FtpServerTest, RestBeyondTheEndIsRefusedForUploads) {
    app_->AddFile("/pub/small.txt", "12345");
    Start();
    auto c = NewClient();
    c->Command("CWD /pub");
    for (const char* command : {"STOR small.txt", "APPE small.txt"}) {
        c->Command("REST 1000000000000");
        c->Pasv();
        EXPECT_EQ(c->Command(command), "554 Requested action not taken: invalid REST parameter.") << command;
    }
    EXPECT_EQ(app_->FileBytes("/pub/small.txt"), "12345");
}

// A download the client never reads and an upload that never sends: each
// is aborted with 426 once its data connection moved nothing for the stall
// limit, and its stream is freed.
TEST_F(FtpServerTest, StalledDataConnectionsAreAbortedWith426) {
    app_->AddFile("/big", std::string(32 << 20, 'x'));
    config_.dataStallTimeout = 500ms;
    Start();
    auto c = NewClient();
    const int reader = ConnectLoopback(c->Pasv());  // never read
    c->Send("RETR big");
    EXPECT_EQ(c->ReadReply(), "150 File status okay; about to open data connection.");
    EXPECT_EQ(c->ReadReply(10000), "426 Data connection closed abnormally.");
    EXPECT_TRUE(app_->WaitForNoLiveStreams());
    const int writer = ConnectLoopback(c->Pasv());  // never writes
    c->Send("STOR quiet.bin");
    EXPECT_EQ(c->ReadReply(), "150 File status okay; about to open data connection.");
    EXPECT_EQ(c->ReadReply(10000), "426 Data connection closed abnormally.");
    EXPECT_TRUE(app_->WaitForNoLiveStreams());
    CloseFd(reader);
    CloseFd(writer);
}

// A download the client never reads, left behind by QUIT or by dropping the
// control connection: its thread and stream are freed long before the
// five-minute stall limit, and the session ends (Disconnected comes after
// the transfer thread has been joined).
TEST_F(FtpServerTest, UnreadDownloadAfterQuitIsFreed) {
    app_->AddFile("/big", std::string(64 << 20, 'x'));
    config_.quitStallTimeout = 300ms;
    Start();
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "QUIT" : "control connection dropped");
        app_->ClearCalls();
        auto c = NewClient();
        const int reader = ConnectLoopback(c->Pasv());  // never read
        c->Send("RETR big");
        EXPECT_EQ(c->ReadReply(), "150 File status okay; about to open data connection.");
        if (quit) {
            EXPECT_EQ(c->Command("QUIT"), "221 Goodbye.");
        } else {
            c->Close();
        }
        EXPECT_TRUE(app_->WaitForNoLiveStreams(5000));
        EXPECT_TRUE(app_->WaitForCall("DISCONNECT"));
        EXPECT_TRUE(WaitFor([&] { return server_->SessionCount() == 0; }));
        CloseFd(reader);
    }
}

// A PASV that no transfer command follows holds its port only for a while:
// then the listener is closed and a late transfer command answers 425. A
// PASV used in time still works.
TEST_F(FtpServerTest, PassiveListenerNobodyUsesIsClosed) {
    app_->AddFile("/a.bin", "data");
    config_.passiveIdleTimeout = 300ms;
    Start();
    auto c = NewClient();
    const std::uint16_t port = c->Pasv();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(WaitFor([&] {
        const int fd = ConnectLoopback(port);
        CloseFd(fd);
        return fd < 0;
    }));
    EXPECT_EQ(c->Command("RETR a.bin"), "425 Use PORT or PASV first.");
    const int fd = ConnectLoopback(c->Pasv());
    EXPECT_EQ(c->Command("RETR a.bin"), "150 File status okay; about to open data connection.");
    EXPECT_EQ(ReadUntilClosed(fd), "data");
    EXPECT_EQ(c->ReadReply(), "226 Closing data connection.");
    CloseFd(fd);
}

// A huge folder is read while its listing is sent: with a client that has
// not read yet, the server has asked the source for only a few pieces'
// worth of entries, and the whole listing still arrives in order.
TEST_F(FtpServerTest, LargeListingIsReadWhileItIsSent) {
    constexpr int kEntries = 200000;
    std::atomic<int> pulled{0};
    app_->listingSource = [&](ListEntry& entry) {
        const int index = pulled.load();
        if (index >= kEntries) return false;
        // Long names: far more text than the sockets' buffers hold.
        entry.name = std::string(200, 'n') + std::to_string(index);
        pulled = index + 1;
        return true;
    };
    Start();
    auto c = NewClient();
    const int data = ConnectLoopback(c->Pasv(), {}, 4096);
    c->Send("NLST /pub");
    EXPECT_EQ(c->ReadReply(), "125 File status okay; about to open data connection.");
    std::this_thread::sleep_for(300ms);  // the sender fills the socket's buffers and waits
    EXPECT_LT(pulled.load(), kEntries / 4) << "the listing was built whole";
    const std::string text = ReadUntilClosed(data, 20000);
    CloseFd(data);
    EXPECT_EQ(c->ReadReply(), "226 Closing data connection.");
    EXPECT_EQ(pulled.load(), kEntries);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kEntries);
    EXPECT_EQ(text.substr(0, 203), std::string(200, 'n') + "0\r\n");
    EXPECT_EQ(text.substr(text.size() - 9), "n199999\r\n");
}

TEST_F(FtpServerTest, UploadThatRunsOutOfSpaceAnswers452AndKeepsThePart) {
    app_->AddFile("/pub/old.txt", "12345");
    app_->storeCapacity = 10;
    Start();
    auto c = NewClient();
    c->Command("CWD /pub");
    // An ALLO the disk cannot reserve is refused before any data connection,
    // and leaves the file as it was.
    EXPECT_EQ(c->Command("ALLO 11"), "200 ALLO Command successful.");
    c->Pasv();
    EXPECT_EQ(c->Command("STOR old.txt"), "552 Requested file action aborted: exceeded storage allocation.");
    EXPECT_TRUE(app_->WaitForNoLiveStreams());
    EXPECT_EQ(app_->FileBytes("/pub/old.txt"), "12345");
    EXPECT_EQ(c->Command("ALLO 0"), "200 ALLO Command successful.");
    const std::uint16_t dataPort = c->Pasv();
    const int fd = ConnectLoopback(dataPort);
    c->Send("STOR full.bin");
    EXPECT_EQ(c->ReadReply().substr(0, 4), "150 ");
    SendAll(fd, std::string(100, 'x'));
    CloseFd(fd);
    EXPECT_EQ(c->ReadReply(), "452 Requested action not taken: insufficient storage space.");
    EXPECT_TRUE(app_->WaitForNoLiveStreams());
    EXPECT_EQ(app_->FileBytes("/pub/full.bin"), std::string(10, 'x'));
}

// ALLO grows the file before the data comes; when the data connection never
// comes, the file is as it was.
TEST_F(FtpServerTest, PreSizeIsUndoneWhenTheDataConnectionNeverComes) {
    app_->AddFile("/pub/old.txt", "12345");
    config_.dataConnectionTimeout = 500ms;
    Start();
    auto c = NewClient();
    c->Command("CWD /pub");
    std::string portArgument;
    {
        TestListener gone;
        portArgument = gone.PortArgument();
    }
    EXPECT_EQ(c->Command("ALLO 1000000"), "200 ALLO Command successful.");
    EXPECT_EQ(c->Command("PORT " + portArgument), "200 PORT Command successful.");
    c->Send("STOR old.txt");
    EXPECT_EQ(c->ReadReply().substr(0, 4), "150 ");
    EXPECT_EQ(c->ReadReply(), "425 Can't open data connection.");
    EXPECT_TRUE(app_->WaitForNoLiveStreams());
    EXPECT_EQ(app_->FileBytes("/pub/old.txt").size(), 5u);
}

}  // namespace
}  // namespace corvane::ftp::testing

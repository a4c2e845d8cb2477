// Data connections and transfers: both modes, REST, uploads, listings,
// ABOR, STAT, and the guards around data connections.

#include <cerrno>
#include <random>
#include <system_error>
#include <thread>

#include <sys/socket.h>

#include "server_fixture.h"

namespace corvane::ftp::testing {
namespace {

std::string RandomBytes(std::size_t size, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(generator());
    return bytes;
}

struct Transfer {
    std::string preliminary;
    std::string data;
    std::string final;
};

// A data connection whose receive window is `receiveBuffer` bytes, so the
// server's socket takes only part of a larger send at once.
int ConnectWithWindow(std::uint16_t port, int receiveBuffer) { return ConnectLoopback(port, {}, receiveBuffer); }

// PASV, connect, send `command`, read the data until the server closes it.
Transfer PassiveDownload(TestClient& c, const std::string& command, int receiveBuffer = 0) {
    Transfer t;
    const std::uint16_t dataPort = c.Pasv();
    const int fd = receiveBuffer > 0 ? ConnectWithWindow(dataPort, receiveBuffer) : ConnectLoopback(dataPort);
    c.Send(command);
    t.preliminary = c.ReadReply();
    t.data = ReadUntilClosed(fd, 10000);
    CloseFd(fd);
    t.final = c.ReadReply();
    return t;
}

Transfer PassiveUpload(TestClient& c, const std::string& command, const std::string& bytes) {
    Transfer t;
    const std::uint16_t dataPort = c.Pasv();
    const int fd = ConnectLoopback(dataPort);
    c.Send(command);
    t.preliminary = c.ReadReply();
    SendAll(fd, bytes);
    CloseFd(fd);
    t.final = c.ReadReply();
    return t;
}

const char* const k150 = "150 File status okay; about to open data connection.";
const char* const k125 = "125 File status okay; about to open data connection.";
const char* const k226 = "226 Closing data connection.";

class TransferTest : public FtpServerTest, public ::testing::WithParamInterface<bool> {};

// Memory streams go in chunks, file streams through sendfile.
TEST_P(TransferTest, PassiveDownloadWithRestart) {
    app_->useFileStreams = GetParam();
    const std::string file = RandomBytes(300000);
    app_->AddFile("/pub/a.bin", file);
    app_->AddFile("/pub/empty", "");
    Start();
    auto c = NewClient();
    c->Command("CWD pub");
    Transfer t = PassiveDownload(*c, "RETR a.bin");
    EXPECT_EQ(t.preliminary, k150);
    EXPECT_EQ(t.final, k226);
    EXPECT_TRUE(t.data == file);

    EXPECT_EQ(c->Command("REST 100"), "350 Restarting at 100. Send STORE or RETRIEVE.");
    t = PassiveDownload(*c, "RETR a.bin");
    EXPECT_TRUE(t.data == file.substr(100));
    t = PassiveDownload(*c, "RETR a.bin");  // REST applies to one transfer only
    EXPECT_EQ(t.data.size(), file.size());

    // Nothing to send still ends well: an empty file, or a restart at the end.
    t = PassiveDownload(*c, "RETR empty");
    EXPECT_EQ(t.final, k226);
    EXPECT_EQ(t.data, "");
    c->Command("REST " + std::to_string(file.size()));
    t = PassiveDownload(*c, "RETR a.bin");
    EXPECT_EQ(t.final, k226);
    EXPECT_EQ(t.data, "");
    EXPECT_TRUE(app_->WaitForNoLiveStreams());
}

// A small download is sent at once on the session thread; one that does not
// fit the socket's buffer (a client with a small window) goes on from where
// that send stopped, on the transfer thread. Either way the bytes arrive
// whole and in order, from any restart offset.
TEST_P(TransferTest, DownloadsAroundTheAtOnceLimitArriveWhole) {
    app_->useFileStreams = GetParam();
    constexpr auto kLimit = static_cast<std::size_t>(DataChannel::kAtOnceLimit);
    const std::size_t sizes[] = {1, kLimit, kLimit + 1, 4 * kLimit};
    for (const std::size_t size : sizes) app_->AddFile("/f" + std::to_string(size), RandomBytes(size, size));
    Start();
    auto c = NewClient();
    for (const std::size_t size : sizes) {
        const std::string file = RandomBytes(size, size);
        for (const std::size_t offset : {std::size_t{0}, size / 3}) {
            for (const int window : {0, 2048}) {
                SCOPED_TRACE("size " + std::to_string(size) + " offset " + std::to_string(offset) + " window " +
                             std::to_string(window));
                c->Command("REST " + std::to_string(offset));
                const Transfer t = PassiveDownload(*c, "RETR f" + std::to_string(size), window);
                EXPECT_EQ(t.final, k226);
                EXPECT_TRUE(t.data == file.substr(offset));
            }
        }
    }
    EXPECT_TRUE(app_->WaitForNoLiveStreams());
}

// A client that writes something on a download's data connection (and so
// leaves bytes there that the server never reads) still gets the whole
// file: the server ends the connection with a shutdown, which delivers what
// is queued, instead of a close, which would reset it and drop the rest.
TEST_P(TransferTest, DownloadArrivesWholeWhenTheClientWritesOnTheDataConnection) {
    app_->useFileStreams = GetParam();
    const std::string file = RandomBytes(300000);
    app_->AddFile("/f", file);
    Start();
    auto c = NewClient();
    const int fd = ConnectWithWindow(c->Pasv(), 2048);
    SendAll(fd, "x\r\n");
    c->Send("RETR f");
    EXPECT_EQ(c->ReadReply(), k150);
    // The server queues the whole file meanwhile and ends its side.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string data = ReadUntilClosed(fd, 10000);
    CloseFd(fd);
    EXPECT_EQ(c->ReadReply(), k226);
    EXPECT_EQ(data.size(), file.size());
    EXPECT_TRUE(data == file);
}

INSTANTIATE_TEST_SUITE_P(Streams, TransferTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FileStream" : "MemoryStream"; });

TEST_F(FtpServerTest, RestartOffsetBeyond2GiB) {
    std::atomic<std::int64_t> seekedTo{0};
    class Probe : public MemoryStream {
    public:
        explicit Probe(std::atomic<std::int64_t>& seen) : seen_(seen) {}
        void Seek(std::int64_t position) override {
            seen_ = position;
            MemoryStream::Seek(position);
        }

    private:
        std::atomic<std::int64_t>& seen_;
    };
    app_->retrieveFile = [&](const std::string&) -> Result<std::unique_ptr<Stream>> {
        return std::unique_ptr<Stream>(std::make_unique<Probe>(seekedTo));
    };
    Start();
    auto c = NewClient();
    c->Command("REST 5000000000");
    const Transfer t = PassiveDownload(*c, "RETR big");
    EXPECT_EQ(seekedTo.load(), 5000000000LL);
    EXPECT_EQ(t.final, k226);
}

TEST_F(FtpServerTest, UploadsStoreAppendAndUnique) {
    app_->AddFile("/pub/long.txt", "0123456789ABCDEF");
    app_->AddFile("/pub/log.txt", "first;");
    Start();
    auto c = NewClient();
    c->Command("CWD /pub");

    // STOR over a longer file leaves only the new bytes.
    Transfer t = PassiveUpload(*c, "STOR long.txt", "new");
    EXPECT_EQ(t.preliminary, k150);
    EXPECT_EQ(t.final, k226);
    EXPECT_EQ(app_->FileBytes("/pub/long.txt"), "new");

    // APPE writes after the end; ALLO never cuts an existing file.
    c->Command("ALLO 3");
    t = PassiveUpload(*c, "APPE log.txt", "second;");
    EXPECT_EQ(t.final, k226);
    EXPECT_EQ(app_->FileBytes("/pub/log.txt"), "first;second;");

    // An ALLO pre-size is undone by the end of the upload.
    c->Command("ALLO 100000");
    const std::string big = RandomBytes(70000, 3);
    t = PassiveUpload(*c, "STOR big.bin", big);
    EXPECT_EQ(t.final, k226);
    EXPECT_TRUE(app_->FileBytes("/pub/big.bin") == big);

    // STOU: the application is told to create without replacing, and the
    // client learns the name.
    t = PassiveUpload(*c, "STOU", "unique");
    ASSERT_EQ(t.preliminary.rfind("150 FILE: Tmp", 0), 0u) << t.preliminary;
    EXPECT_EQ(t.final, k226);
    EXPECT_EQ(app_->FileBytes("/pub/" + t.preliminary.substr(10)), "unique");
    EXPECT_TRUE(app_->WaitForNoLiveStreams());
}

TEST_F(FtpServerTest, ActiveModeConnectsToTheClient) {
    const std::string file = RandomBytes(50000);
    app_->AddFile("/a.bin", file);
    Start();
    auto c = NewClient();
    TestListener listener;
    EXPECT_EQ(c->Command("PORT " + listener.PortArgument()), "200 PORT Command successful.");
    for (int round = 0; round < 2; ++round) {  // an active channel serves again without a new PORT
        c->Send("RETR a.bin");
        EXPECT_EQ(c->ReadReply(), k150);
        const int fd = listener.Accept();
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(ReadUntilClosed(fd, 10000) == file);
        CloseFd(fd);
        EXPECT_EQ(c->ReadReply(), k226);
    }
    // A passive channel serves one transfer.
    PassiveDownload(*c, "RETR a.bin");
    EXPECT_EQ(c->Command("RETR a.bin"), "425 Use PORT or PASV first.");
}

TEST_F(FtpServerTest, ListNlstAndStat) {
    app_->AddFolder("/pub/sub");
    app_->AddFile("/pub/a.txt", "abc");
    app_->AddFile("/pub/b.txt", "");
    Start();
    auto c = NewClient();
    const Transfer list = PassiveDownload(*c, "LIST /pub");
    EXPECT_EQ(list.preliminary, k125);
    EXPECT_EQ(list.final, k226);
    EXPECT_NE(list.data.find("d?????????"), std::string::npos);  // folder fields left unset
    EXPECT_NE(list.data.find("      512 "), std::string::npos);
    EXPECT_NE(list.data.find("-rw-r--r--   1    owner    group        3 Dec 30  1899 a.txt\r\n"), std::string::npos)
        << list.data;
    const Transfer names = PassiveDownload(*c, "NLST pub");
    EXPECT_EQ(names.data, "sub\r\na.txt\r\nb.txt\r\n");
    EXPECT_EQ(app_->Calls().back(), "LIST /pub");  // NLST pub, combined with "/"

    // Any leading group of ls options is dropped before the path is combined.
    for (const char* line : {"NLST -la pub", "NLST -l -a pub", "NLST -CF pub", "NLST -1 /pub", "NLST -R"}) {
        app_->ClearCalls();
        const std::string expected = std::string(line) == "NLST -R" ? "LIST /" : "LIST /pub";
        PassiveDownload(*c, line);
        EXPECT_EQ(app_->Calls(), std::vector<std::string>{expected}) << line;
    }

    // STAT <path>: one multi-line reply, never two replies in a row.
    EXPECT_EQ(c->Command("STAT -l /pub"),
              "213-Status of \"/pub\":\n" + list.data.substr(0, list.data.find("\r\n")) + "\n" +
                  "-rw-r--r--   1    owner    group        3 Dec 30  1899 a.txt\n"
                  "-rw-r--r--   1    owner    group        0 Dec 30  1899 b.txt\n213 End of status.");
    c->Command("CWD /pub");
    EXPECT_TRUE(c->Command("STAT -la").starts_with("213-Status of \"/pub\":\n"))
        << "options alone: the working directory";
    const std::string status = c->Command("STAT");
    EXPECT_TRUE(status.starts_with("211-Server status:\n")) << status;
    EXPECT_TRUE(status.ends_with("\n211 End of status.")) << status;
    EXPECT_EQ(c->Command("NOOP"), "200 NOOP Command successful.");  // nothing left over
}

TEST_F(FtpServerTest, AbortDuringTransfer) {
    app_->AddFile("/big", std::string(64 << 20, 'x'));
    Start();
    auto c = NewClient();
    const std::uint16_t dataPort = c->Pasv();
    const int fd = ConnectLoopback(dataPort);  // connected, but never read
    c->Send("RETR big");
    EXPECT_EQ(c->ReadReply(), k150);
    c->Send("PWD");  // while a transfer runs, commands needing login get no answer
    EXPECT_EQ(c->Command("NOOP"), "200 NOOP Command successful.");
    c->SendRaw("\xFF\xF4\xFF\xF2");  // Telnet interrupt and synch before ABOR
    EXPECT_EQ(c->Command("ABOR"), "426 Data connection closed abnormally.");
    EXPECT_EQ(c->ReadReply(), "226 Closing data connection.");
    CloseFd(fd);
    EXPECT_TRUE(app_->WaitForNoLiveStreams());
    EXPECT_EQ(c->Command("PWD"), "257 \"/\" is working directory.");

    // ABOR sent as urgent data, as ftplib does: the urgent byte is the LF
    // that ends the line, which must still reach the line reader.
    const int second = ConnectLoopback(c->Pasv());
    c->Send("RETR big");
    EXPECT_EQ(c->ReadReply(), k150);
    ASSERT_EQ(::send(c->fd, "ABOR\r\n", 6, MSG_OOB), 6);
    EXPECT_EQ(c->ReadReply(), "426 Data connection closed abnormally.");
    EXPECT_EQ(c->ReadReply(), "226 Closing data connection.");
    CloseFd(second);
    EXPECT_EQ(c->Command("NOOP"), "200 NOOP Command successful.");
}

TEST_F(FtpServerTest, MachineListingsAndTimes) {
    app_->AddFolder("/pub/sub");
    app_->AddFile("/pub/a.txt", "abc");
    Start();
    auto c = NewClient();
    Transfer list = PassiveDownload(*c, "MLSD /pub");
    EXPECT_EQ(list.preliminary, k125);
    EXPECT_EQ(list.final, k226);
    // The test application gives a folder no time and a file every fact.
    EXPECT_EQ(list.data, "type=dir; sub\r\ntype=file;size=3; a.txt\r\n");
    EXPECT_EQ(c->Command("OPTS MLST type;size;"), "200 MLST OPTS type;size;");
    EXPECT_EQ(PassiveDownload(*c, "MLSD pub").data, "type=dir; sub\r\ntype=file;size=3; a.txt\r\n");
    c->Pasv();
    EXPECT_EQ(c->Command("MLSD /pub/a.txt"), "501 Not a folder.");
    EXPECT_EQ(c->Command("MLSD /nowhere"), "550 No such file.");
    const std::pair<const char*, const char*> replies[] = {
        {"OPTS MLST type;size;modify;perm;unique;", "200 MLST OPTS type;size;modify;perm;unique;"},
        {"MLST /pub/a.txt",
         "250-Listing /pub/a.txt\n type=file;size=3;modify=20240305140700;perm=r;unique=u3; /pub/a.txt\n250 End"},
        {"MLST", "250-Listing /\n type=dir;perm=el; /\n250 End"},
        {"MLST nowhere", "550 No such file."},
        {"MDTM /pub/a.txt", "213 20240305140700"},
        {"MDTM /pub/sub", "550 No modification time known."},
        {"MDTM /pub/none", "550 No such file."},
        {"MFMT 20011231235958 /pub/a.txt", "213 Modify=20011231235958; /pub/a.txt"},
        {"MDTM /pub/a.txt", "213 20011231235958"},
        {"MFMT 20240229120000.123 pub/a.txt", "213 Modify=20240229120000; pub/a.txt"},
        {"MDTM pub/a.txt", "213 20240229120000"},
        {"MFMT 20230229120000 pub/a.txt", "501 Syntax error in parameters or arguments."},  // no such day
        {"MFMT 2023022912 pub/a.txt", "501 Syntax error in parameters or arguments."},
        {"MFMT 20230101000000", "501 Syntax error in parameters or arguments."},
        {"MFMT 20230101000000 /pub/none", "550 No such file."},
        {"SITE UTIME 19991231235959 /pub/a.txt", "200 Modification time set."},
        {"MDTM /pub/a.txt", "213 19991231235959"},
        {"SITE UTIME /pub/a.txt 20050101000000 20050102030405 20050101000000 UTC", "200 Modification time set."},
        {"MDTM /pub/a.txt", "213 20050102030405"},
        {"SITE UTIME /pub/a.txt 20050101000000 20050102030405 20050101000000",
         "501 Syntax error in parameters or arguments."},
        {"SITE UTIME", "501 Syntax error in parameters or arguments."},
    };
    for (const auto& [line, reply] : replies) EXPECT_EQ(c->Command(line), reply) << line;
}

TEST_F(FtpServerTest, PasvRejectsForeignDataConnection) {
    const std::string file = RandomBytes(10000);
    app_->AddFile("/a.bin", file);
    Start();
    auto c = NewClient();
    const std::uint16_t dataPort = c->Pasv();
    c->Send("RETR a.bin");
    EXPECT_EQ(c->ReadReply(), k150);
    const int intruder = ConnectLoopback(dataPort, "127.0.0.2");
    ASSERT_GE(intruder, 0);
    bool closed = false;
    EXPECT_EQ(ReadUntilClosed(intruder, 5000, &closed), "");  // closed at once, no data
    EXPECT_TRUE(closed);
    CloseFd(intruder);
    const int fd = ConnectLoopback(dataPort);  // the wait went on for the client
    EXPECT_TRUE(ReadUntilClosed(fd, 5000) == file);
    CloseFd(fd);
    EXPECT_EQ(c->ReadReply(), k226);
}

TEST_F(FtpServerTest, PortRefusesBounceToOtherHost) {
    app_->AddFile("/a.bin", "data");
    Start();
    auto c = NewClient();
    TestListener other("127.0.0.2");
    const std::pair<std::string, const char*> table[] = {
        {other.PortArgument(), "500 Illegal PORT command."},
        {"127,0,0,1,0,21", "500 Illegal PORT command."},  // a privileged port
        {"127,0,0,1", "501 Syntax error in parameters or arguments."},
        {"127,0,0,1,4,1,7", "501 Syntax error in parameters or arguments."},
        {"127,0,0,1,x,1", "501 Syntax error in parameters or arguments."},
        {"127,0,0,1,256,1", "501 Syntax error in parameters or arguments."},
        {"", "501 Syntax error in parameters or arguments."},
    };
    for (const auto& [argument, reply] : table) EXPECT_EQ(c->Command("PORT " + argument), reply) << argument;
    EXPECT_EQ(c->Command("RETR a.bin"), "425 Use PORT or PASV first.");
    EXPECT_EQ(other.Accept(200), -1);                // no connection was ever made
    EXPECT_EQ(app_->Calls().back(), "LOGIN alice");  // nothing after login reached the app
}

TEST_F(FtpServerTest, DataConnectionFailuresAnswer425AndFreeTheStream) {
    config_.dataConnectionTimeout = std::chrono::milliseconds(300);
    app_->AddFile("/a.bin", "data");
    Start();
    auto c = NewClient();
    // Passive: nobody connects within the limit.
    c->Pasv();
    c->Send("RETR a.bin");
    EXPECT_EQ(c->ReadReply(), k150);
    EXPECT_EQ(c->ReadReply(), "425 Can't open data connection.");
    EXPECT_TRUE(app_->WaitForNoLiveStreams(1000));
    // Active: the client's port refuses.
    std::uint16_t closedPort;
    std::string argument;
    {
        TestListener gone;
        closedPort = gone.port;
        argument = gone.PortArgument();
    }
    ASSERT_NE(closedPort, 0);
    EXPECT_EQ(c->Command("PORT " + argument), "200 PORT Command successful.");
    c->Send("STOR up.bin");
    EXPECT_EQ(c->ReadReply(), k150);
    EXPECT_EQ(c->ReadReply(), "425 Can't open data connection.");
    EXPECT_TRUE(app_->WaitForNoLiveStreams(1000));
    // The refusal is reported with its errno value's text.
    const std::string refused = std::error_code(ECONNREFUSED, std::system_category()).message();
    EXPECT_TRUE(app_->WaitForCall("EXCEPTION connect: " + refused));
    EXPECT_EQ(c->Command("NOOP"), "200 NOOP Command successful.");
}

}  // namespace
}  // namespace corvane::ftp::testing

namespace corvane::ftp::testing {
namespace {

TEST_F(FtpServerTest, QuitDuringUploadLetsItFinish) {
    Start();
    auto c = NewClient();
    const std::uint16_t dataPort = c->Pasv();
    const int fd = ConnectLoopback(dataPort);
    c->Send("STOR late.bin");
    EXPECT_EQ(c->ReadReply(), k150);
    SendAll(fd, "first,");
    EXPECT_EQ(c->Command("QUIT"), "221 Goodbye.");
    EXPECT_TRUE(c->WaitClosed());
    SendAll(fd, "second");
    CloseFd(fd);
    EXPECT_TRUE(app_->WaitForCall("DISCONNECT"));
    EXPECT_EQ(app_->FileBytes("/late.bin"), "first,second");  // committed before Disconnected
}

TEST_F(FtpServerTest, StopCutsARunningTransfer) {
    app_->AddFile("/big", std::string(64 << 20, 'x'));
    Start();
    auto c = NewClient();
    const int fd = ConnectLoopback(c->Pasv());  // never read: the transfer stalls
    c->Send("RETR big");
    EXPECT_EQ(c->ReadReply(), k150);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(server_->Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - started, config_.stopWait);
    EXPECT_TRUE(app_->WaitForNoLiveStreams());
    CloseFd(fd);
}

}  // namespace
}  // namespace corvane::ftp::testing

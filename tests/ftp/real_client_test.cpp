// A complete download and upload with real clients: Python's ftplib in
// passive and active mode, and curl, over IPv4 and IPv6.

#include <cstdio>
#include <random>

#include "server_fixture.h"
#include "support/run_command.h"

namespace corvane::ftp::testing {
namespace {

// The command's output; `status` its exit code.
std::string RunCommand(const std::string& command, int& status) {
    const corvane::testing::CommandResult result = corvane::testing::RunCommand(command, 60);
    status = result.exitCode;
    return result.output;
}

std::string Sha256(const std::string& bytes) {
    char path[] = "/tmp/ftp-test-XXXXXX";
    const int fd = ::mkstemp(path);
    FILE* f = ::fdopen(fd, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    int status = 0;
    const std::string out = RunCommand(std::string("sha256sum ") + path, status);
    std::remove(path);
    return out.substr(0, 64);
}

std::string Served() {
    std::mt19937 generator(11);
    std::string bytes(2 * 1024 * 1024 + 123, '\0');
    for (char& b : bytes) b = static_cast<char>(generator());
    return bytes;
}

TEST_F(FtpServerTest, FtplibDownloadsAndUploadsInPassiveAndActiveMode) {
    app_->useFileStreams = true;
    const std::string served = Served();
    app_->AddFile("/served.bin", served);
    Start();
    const std::string script = std::string(CORVANE_FTP_TEST_DIR) + "/ftplib_client.py";
    int status = 0;
    const std::string out =
        RunCommand("python3 " + script + " " + std::to_string(port_) + " " + Sha256(served), status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(app_->FileBytes("/up-passive.bin"), app_->FileBytes("/up-active.bin"));
    EXPECT_GT(app_->FileBytes("/up-active.bin").size(), 3u * 1024 * 1024);
}

TEST_F(FtpServerTest, CurlDownloadsAndUploads) {
    const std::string served = Served();
    app_->AddFile("/pub/served.bin", served);
    Start();
    const std::string url = "ftp://alice:secret@127.0.0.1:" + std::to_string(port_) + "/pub/";
    int status = 0;
    // Passive (after EPSV is refused) and active (-P) downloads.
    for (const std::string mode : {"", "-P 127.0.0.1 "}) {
        const std::string out = RunCommand("curl -s --max-time 20 " + mode + url + "served.bin", status);
        EXPECT_EQ(status, 0) << mode;
        EXPECT_TRUE(out == served) << mode << " got " << out.size() << " bytes";
    }
    RunCommand("printf 'from curl' | curl -s --max-time 20 -T - " + url + "up.txt", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(app_->FileBytes("/pub/up.txt"), "from curl");
}

// Over IPv6 ftplib passes through EPSV and EPRT, curl through EPSV and,
// with -P, EPRT.
TEST_F(FtpServerTest, FtplibAndCurlOverIPv6) {
    if (!corvane::testing::HasIpv6Loopback()) GTEST_SKIP() << "no ::1 on this machine";
    app_->useFileStreams = true;
    const std::string served = Served();
    app_->AddFile("/served.bin", served);
    config_.bindings = {*Endpoint::Parse("::1")};
    Start();
    const std::string script = std::string(CORVANE_FTP_TEST_DIR) + "/ftplib_client.py";
    int status = 0;
    std::string out =
        RunCommand("python3 " + script + " " + std::to_string(port_) + " " + Sha256(served) + " ::1", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(app_->FileBytes("/up-passive.bin"), app_->FileBytes("/up-active.bin"));

    const std::string url = "ftp://alice:secret@[::1]:" + std::to_string(port_) + "/";
    for (const std::string mode : {"", "-P ::1 "}) {
        out = RunCommand("curl -g -s --max-time 20 " + mode + url + "served.bin", status);
        EXPECT_EQ(status, 0) << mode;
        EXPECT_TRUE(out == served) << mode << " got " << out.size() << " bytes";
    }
    RunCommand("printf 'over six' | curl -g -s --max-time 20 -T - " + url + "up.txt", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(app_->FileBytes("/up.txt"), "over six");
}

}  // namespace
}  // namespace corvane::ftp::testing

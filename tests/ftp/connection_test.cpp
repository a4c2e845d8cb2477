// The connection on a loopback pair: whole writes from several threads, line
// reading with a time limit, and zero copy only where the transport allows it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "ftp/connection.h"
#include "ftp/stream.h"
#include "platform/socket.h"
#include "platform/write_behind.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace corvane::ftp {
namespace {

// Server and client ends of one loopback connection.
struct Pair {
    Pair() {
        const Endpoint loopback = *Endpoint::Parse("127.0.0.1");
        listener.Open(loopback);
        listener.Bind(loopback);
        listener.Listen(1);
        client.RawSocket().Connect(listener.Local(), 2000);
        client.MarkOpen();
        listener.Accept(server.RawSocket());
        server.MarkOpen();
    }
    Socket listener;
    Connection server;
    Connection client;
};

TEST(Connection, WritesFromSeveralThreadsNeverInterleave) {
    Pair pair;
    constexpr int kThreads = 4;
    constexpr int kLines = 40;
    const std::size_t kLength = 200000;  // far beyond one send, so writes go out in pieces
    int whole = 0;
    std::thread reader([&] {
        // The time limit only guards against a writer that stops early.
        const int fd = pair.client.RawSocket().Descriptor();
        std::string pending;
        std::vector<char> chunk(65536);
        for (int lines = 0; lines < kThreads * kLines;) {
            int error = 0;
            if (platform::WaitReadable(fd, 5000, error) <= 0) break;
            const long n = platform::ReceiveSocket(fd, chunk.data(), chunk.size(), error);
            if (n <= 0) break;
            pending.append(chunk.data(), static_cast<std::size_t>(n));
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                ++lines;
                if (line.size() == kLength + 1 && line.find_first_not_of(line[0]) == kLength) ++whole;
            }
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            const std::string line = std::string(kLength, static_cast<char>('A' + t)) + "\r\n";
            for (int i = 0; i < kLines; ++i) pair.server.Write(line);
        });
    }
    for (auto& w : writers) w.join();
    reader.join();
    EXPECT_EQ(whole, kThreads * kLines);
}

TEST(Connection, LinesAndReadTimeout) {
    Pair pair;
    pair.server.Write("abc\r\nrest\nlast");
    EXPECT_EQ(pair.client.ReadLine(), "abc");
    EXPECT_EQ(pair.client.ReadLine(), "rest");  // a bare LF ends a line too
    EXPECT_EQ(pair.client.ReadLine(50), "");    // "last" is not a line yet
    EXPECT_TRUE(pair.client.ReadTimedOut());
    pair.server.Write("\r\n");
    EXPECT_EQ(pair.client.ReadLine(2000), "last");
    EXPECT_FALSE(pair.client.ReadTimedOut());
}

// Plain TCP underneath, but the bytes must pass through the transport.
class NoZeroCopy final : public Transport {
public:
    explicit NoZeroCopy(const Socket& socket) : tcp_(socket) {}
    long Receive(void* data, std::size_t size, int& error) override { return tcp_.Receive(data, size, error); }
    long Send(const void* data, std::size_t size, int& error) override { return tcp_.Send(data, size, error); }
    long SendNoWait(const void* data, std::size_t size, int& error) override {
        return tcp_.SendNoWait(data, size, error);
    }
    bool AllowsZeroCopy() const override { return false; }

private:
    TcpTransport tcp_;
};

// A stream whose descriptor holds other bytes than its reads give (as many),
// so the receiver sees which path the bytes took.
class TwoFacedStream final : public MemoryStream {
public:
    TwoFacedStream() : MemoryStream("through the transport!") {
        fd_ = memfd_create("two-faced", MFD_CLOEXEC);
        const std::string other = "straight from the file";
        EXPECT_EQ(::write(fd_, other.data(), other.size()), static_cast<ssize_t>(other.size()));
    }
    ~TwoFacedStream() override { ::close(fd_); }
    int ReadDescriptor() const override { return fd_; }

private:
    int fd_ = -1;
};

TEST(Connection, ZeroCopyOnlyWhereTheTransportAllowsIt) {
    const std::pair<bool, std::string> cases[] = {
        {false, "straight from the file"},
        {true, "through the transport!"},
    };
    for (const auto& [refuse, expected] : cases) {
        Pair pair;
        NoZeroCopy noZeroCopy(pair.server.RawSocket());
        if (refuse) pair.server.SetTransport(noZeroCopy);
        TwoFacedStream stream;
        EXPECT_EQ(pair.server.SendStream(stream), static_cast<std::int64_t>(expected.size()));
        pair.server.Write("\n");
        EXPECT_EQ(pair.client.ReadLine(2000), expected);
    }
}

// An upload's file: written at the position, offered for zero copy.
class FileUpload final : public Stream {
public:
    explicit FileUpload(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~FileUpload() override { ::close(fd_); }
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void* buffer, std::size_t size) override {
        ASSERT_EQ(::pwrite(fd_, buffer, size, position_), static_cast<ssize_t>(size));
        position_ += static_cast<std::int64_t>(size);
    }
    std::int64_t Position() const override { return position_; }
    void Seek(std::int64_t position) override { position_ = position; }
    std::int64_t Size() const override { return ::lseek(fd_, 0, SEEK_END); }
    void SetSize(std::int64_t size) override { ASSERT_EQ(::ftruncate(fd_, size), 0); }
    int WriteDescriptor() const override { return fd_; }

private:
    int fd_;
    std::int64_t position_ = 0;
};

// A resumed upload past the head of a large file, over several write-behind
// windows and starting inside one, keeps the file's head and every byte
// received, by splice and by copy.
TEST(Connection, UploadIntoALargeFileKeepsEveryByte) {
    using platform::WriteBehind;
    testing::ScratchFolder folder;
    const std::string path = folder.File("upload.bin");
    const auto headSize = WriteBehind::kStartAt + WriteBehind::kWindow / 2 + 77;
    std::string body((WriteBehind::kWindowsInFlight + 1) * WriteBehind::kWindow + 4099, 0);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 4096);
    for (const bool zeroCopy : {true, false}) {
        SCOPED_TRACE(zeroCopy ? "splice" : "copy");
        // The head: a hole (reads as zeros) and a last byte of its own.
        testing::WriteFile(path, "");
        ASSERT_EQ(::truncate(path.c_str(), headSize - 1), 0);
        {
            std::ofstream last(path, std::ios::binary | std::ios::app);
            last.put('h');
        }
        Pair pair;
        NoZeroCopy noZeroCopy(pair.server.RawSocket());
        if (!zeroCopy) pair.server.SetTransport(noZeroCopy);
        std::thread sender([&] {
            pair.client.Write(body);
            pair.client.Disconnect();
        });
        std::int64_t received = 0;
        {
            FileUpload upload(path);
            upload.Seek(headSize);
            received = pair.server.ReceiveStream(upload);
            EXPECT_EQ(upload.Position(), static_cast<std::int64_t>(headSize + body.size()));
        }
        sender.join();
        EXPECT_EQ(received, static_cast<std::int64_t>(body.size()));
        std::ifstream in(path, std::ios::binary);
        in.seekg(headSize - 1);
        std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(tail == "h" + body);
    }
}

}  // namespace
}  // namespace corvane::ftp

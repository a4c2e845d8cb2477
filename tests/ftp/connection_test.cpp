// The connection object on a loopback pair: whole writes from several
// threads, and a line split by maSplit.

#include "ftp/tcp_connection.h"
#include "ftp/socket_handle.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace corvane::ftp::testing {
namespace {

// Server and client ends of one loopback connection.
struct Pair {
    Pair() {
        listener.IP = "127.0.0.1";
        listener.AllocateSocket();
        listener.Bind();
        listener.Listen(1);
        client.Binding().Connect("127.0.0.1", listener.Port, 2000);
        client.Open();
        listener.Accept(server.Binding());
        server.Open();
    }
    TIdSocketHandle listener;
    TIdTCPConnection server;
    TIdTCPConnection client;
};

TEST(TcpConnection, WritesFromSeveralThreadsNeverInterleave) {
    Pair pair;
    constexpr int kThreads = 4;
    constexpr int kLines = 40;
    const std::size_t kLength = 200000;  // far beyond one send, so writes go out in pieces
    int whole = 0;
    std::thread reader([&] {
        // Every line ends in one LF whatever happens, so this always ends;
        // the time limit only guards against a writer that stops early.
        for (int i = 0; i < kThreads * kLines; ++i) {
            const std::string line = pair.client.ReadLn("\n", 5000, 0);
            if (pair.client.ReadLnTimedOut()) break;
            if (line.size() == kLength && line.find_first_not_of(line[0]) == std::string::npos) ++whole;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            const std::string line(kLength, static_cast<char>('A' + t));
            for (int i = 0; i < kLines; ++i) pair.server.WriteLn(line);
        });
    }
    for (auto& w : writers) w.join();
    reader.join();
    EXPECT_EQ(whole, kThreads * kLines);
}

TEST(TcpConnection, SplitLongLinesAndReadTimeout) {
    Pair pair;
    pair.client.MaxLineAction = TIdMaxLineAction::maSplit;
    pair.server.Write("abcdefgh\r\nrest\r\n");
    EXPECT_EQ(pair.client.ReadLn("\n", -1, 3), "abc");
    EXPECT_EQ(pair.client.ReadLn("\n", -1, 3), "def");
    EXPECT_EQ(pair.client.ReadLn(), "gh");
    EXPECT_EQ(pair.client.ReadLn(), "rest");
    EXPECT_EQ(pair.client.ReadLn("\n", 50), "");
    EXPECT_TRUE(pair.client.ReadLnTimedOut());
}

}  // namespace
}  // namespace corvane::ftp::testing

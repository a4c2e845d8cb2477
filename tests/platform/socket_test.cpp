// Sockets and threads of the platform layer: errno values, waking blocked
// calls, sendfile, small-stack threads.

#include "platform/socket.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace corvane::platform {
namespace {

Endpoint Loopback(std::uint16_t port) { return *Endpoint::Parse("127.0.0.1", port); }

// A listener on 127.0.0.1 with a port chosen by the system.
struct Listening {
    // Binds to port 0 and then reads the bound address back, because that is how the port the
    // system chose becomes known; the backlog is 4.
    Listening() {
        CreateStreamSocket(fd);
        BindSocket(fd, Loopback(0));
        ListenSocket(fd, 4);
        Endpoint a;
        LocalAddressOf(fd, a);
        port = a.Port();
    }
    ~Listening() { CloseSocket(fd); }
    int fd = kNoSocket;
    std::uint16_t port = 0;
};

TEST(Socket, ShutdownWakesBlockedAcceptAndReceive) {
    Listening listener;
    std::atomic<int> acceptError{-1};
    Thread acceptor;
    acceptor.Start([&] {
        int client = kNoSocket;
        acceptError = AcceptSocket(listener.fd, client);
    });
    // The pause gives the thread time to block in accept before the shutdown, and the woken accept
    // is expected to report EINVAL.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ShutdownSocket(listener.fd);
    acceptor.Join();
    EXPECT_EQ(acceptError.load(), EINVAL);

    Listening second;
    int client = kNoSocket;
    CreateStreamSocket(client);
    ASSERT_EQ(ConnectSocket(client, Loopback(second.port), 2000), 0);
    std::atomic<long> received{-2};
    Thread reader;
    reader.Start([&] {
        char byte;
        int error = 0;
        received = ReceiveSocket(client, &byte, 1, error);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Shutting down the client ends its blocked receive as an orderly end of stream, so the byte
    // count is 0.
    ShutdownSocket(client);
    reader.Join();
    EXPECT_EQ(received.load(), 0);
    CloseSocket(client);
}

TEST(Socket, ConnectRefusedAndSendFile) {
    int probe = kNoSocket;
    std::uint16_t closedPort;
    {
        // The listener closes at the end of this block, leaving a port that nothing listens on, so
        // a connect to it is expected to be refused.
        Listening gone;
        closedPort = gone.port;
    }
    CreateStreamSocket(probe);
    EXPECT_EQ(ConnectSocket(probe, Loopback(closedPort), 2000), ECONNREFUSED);
    CloseSocket(probe);

    Listening listener;
    int client = kNoSocket;
    CreateStreamSocket(client);
    ASSERT_EQ(ConnectSocket(client, Loopback(listener.port), 2000), 0);
    int server = kNoSocket;
    Endpoint peer, local;
    ASSERT_EQ(AcceptSocket(listener.fd, server, peer), 0);
    ASSERT_EQ(LocalAddressOf(client, local), 0);
    EXPECT_EQ(peer, local);  // accept names the connecting end
    const int file = memfd_create("socket-test", 0);
    ASSERT_EQ(::write(file, "0123456789", 10), 10);
    std::int64_t offset = 3;
    int error = 0;
    // The file holds 10 bytes, so starting at offset 3 with 100 asked for, only 7 can go, and the
    // offset moves past them to 10.
    EXPECT_EQ(SendFileToSocket(server, file, offset, 100, error), 7);
    EXPECT_EQ(offset, 10);
    // The buffer is zero-filled and larger than 7, so the received bytes end in a zero and can be
    // compared as a C string.
    char buffer[16] = {};
    int ready = WaitReadable(client, 2000, error);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(ReceiveSocket(client, buffer, sizeof buffer, error), 7);
    EXPECT_STREQ(buffer, "3456789");
    EXPECT_EQ(WaitReadable(client, 10, error), 0);  // nothing more: times out
    ::close(file);
    CloseSocket(server);
    CloseSocket(client);
}

TEST(Thread, SmallStackAndDetachedRun) {
    std::size_t stack = 0;
    Thread t;
    // The thread reads its own stack size from its attributes; Join below makes the write to stack
    // visible here.
    ASSERT_TRUE(t.Start([&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }));
    EXPECT_FALSE(t.Start([] {}));  // one thread per object
    t.Join();
    EXPECT_GE(stack, kSmallStack);
#if !defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime enlarges small thread stacks for its own
    // bookkeeping, so there the size asked for is only a lower bound.
    EXPECT_LT(stack, 2 * kSmallStack);
#endif

    std::atomic<bool> ran{false};
    ASSERT_TRUE(StartDetachedThread([&] { ran = true; }));
    // Polls for up to 500 × 2 ms, about a second, because a detached thread cannot be joined.
    for (int i = 0; i < 500 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace corvane::platform

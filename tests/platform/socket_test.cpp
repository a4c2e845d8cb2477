// Sockets and threads of the platform layer: error numbers, waking blocked
// calls, sendfile, small-stack threads.

#include "platform/socket.h"
#include "platform/socket_error.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <pthread.h>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

namespace corvane::platform {
namespace {

TEST(SocketError, ErrnoMapsOntoTheTable) {
    const std::pair<int, int> table[] = {
        {EINTR, 10004},      {EBADF, 10038},        {ENOTSOCK, 10038},    {EACCES, 10013},  {EINVAL, 10022},
        {EMFILE, 10024},     {EAGAIN, 10035},       {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049},
        {ENETDOWN, 10050},   {ENETUNREACH, 10051},  {ECONNABORTED, 10053}, {ECONNRESET, 10054},
        {EPIPE, 10054},      {ENOBUFS, 10055},      {EISCONN, 10056},     {ENOTCONN, 10057}, {ESHUTDOWN, 10058},
        {ETIMEDOUT, 10060},  {ECONNREFUSED, 10061}, {EHOSTDOWN, 10064},   {EHOSTUNREACH, 10065},
    };
    for (const auto& [errnoValue, number] : table) EXPECT_EQ(SocketErrorNumber(errnoValue), number) << errnoValue;
}

// A listener on 127.0.0.1 with a port chosen by the system.
struct Listening {
    Listening() {
        CreateStreamSocket(fd);
        BindSocket(fd, "127.0.0.1", 0);
        ListenSocket(fd, 4);
        SocketAddress a;
        LocalAddressOf(fd, a);
        port = a.port;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ShutdownSocket(listener.fd);
    acceptor.Join();
    EXPECT_EQ(acceptError.load(), socket_error::kInvalidArgument);

    Listening second;
    int client = kNoSocket;
    CreateStreamSocket(client);
    ASSERT_EQ(ConnectSocket(client, "127.0.0.1", second.port, 2000), 0);
    std::atomic<long> received{-2};
    Thread reader;
    reader.Start([&] {
        char byte;
        int error = 0;
        received = ReceiveSocket(client, &byte, 1, error);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ShutdownSocket(client);
    reader.Join();
    EXPECT_EQ(received.load(), 0);
    CloseSocket(client);
}

TEST(Socket, ConnectRefusedAndSendFile) {
    int probe = kNoSocket;
    std::uint16_t closedPort;
    {
        Listening gone;
        closedPort = gone.port;
    }
    CreateStreamSocket(probe);
    EXPECT_EQ(ConnectSocket(probe, "127.0.0.1", closedPort, 2000), socket_error::kConnectionRefused);
    CloseSocket(probe);

    Listening listener;
    int client = kNoSocket;
    CreateStreamSocket(client);
    ASSERT_EQ(ConnectSocket(client, "127.0.0.1", listener.port, 2000), 0);
    int server = kNoSocket;
    SocketAddress peer, local;
    ASSERT_EQ(AcceptSocket(listener.fd, server, peer), 0);
    ASSERT_EQ(LocalAddressOf(client, local), 0);
    EXPECT_EQ(peer.ip, "127.0.0.1");  // accept names the connecting end
    EXPECT_EQ(peer.port, local.port);
    const int file = memfd_create("socket-test", 0);
    ASSERT_EQ(::write(file, "0123456789", 10), 10);
    std::int64_t offset = 3;
    int error = 0;
    EXPECT_EQ(SendFileToSocket(server, file, offset, 100, error), 7);
    EXPECT_EQ(offset, 10);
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

// Only a listener bound to one numeric address knows the local address of
// what it accepts without asking the system.
TEST(Socket, SingleAddressesAreNeitherAnyNorNames) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true}, {"192.168.1.20", true}, {"::1", true}, {"fe80::1", true},
        {"", false},         {"0.0.0.0", false},     {"::", false}, {"::0", false},
        {"0:0:0:0:0:0:0:0", false}, {"localhost", false}, {"127.1", false},
    };
    for (const auto& [ip, single] : cases) EXPECT_EQ(IsSingleAddress(ip), single) << ip;
}

TEST(Thread, SmallStackAndDetachedRun) {
    std::size_t stack = 0;
    Thread t;
    ASSERT_TRUE(t.Start([&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }));
    EXPECT_FALSE(t.Start([] {}));  // one thread per object
    t.Join();
    EXPECT_GE(stack, kSmallStack);
    EXPECT_LT(stack, 2 * kSmallStack);

    std::atomic<bool> ran{false};
    ASSERT_TRUE(StartDetachedThread([&] { ran = true; }));
    for (int i = 0; i < 500 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace corvane::platform

// Engine throughput on loopback with a minimal client. Files are memfds, so
// downloads take the sendfile path and uploads go to an in-memory file
// through the stream interface, as the session layer's file streams will.

#include "ftp/server.h"
#include "platform/socket.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace corvane;
using namespace corvane::ftp;

class MemfdStream : public Stream {
public:
    // Wraps a descriptor as a Stream with its own position: reads and writes use pread and pwrite
    // at pos_, so the shared file offset of dup'd descriptors never moves and each stream over the
    // same memfd reads independently. When owned, the descriptor is closed on destruction.
    explicit MemfdStream(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~MemfdStream() override {
        if (owned_) ::close(fd_);
    }
    std::size_t Read(void* b, std::size_t n) override {
        // A return of 0 means the position is at or past the end of the file.
        const ssize_t r = ::pread(fd_, b, n, pos_);
        if (r < 0) throw std::runtime_error("read");
        pos_ += r;
        return static_cast<std::size_t>(r);
    }
    void Write(const void* b, std::size_t n) override {
        if (::pwrite(fd_, b, n, pos_) != static_cast<ssize_t>(n)) throw std::runtime_error("write");
        pos_ += static_cast<std::int64_t>(n);
    }
    std::int64_t Position() const override { return pos_; }
    void Seek(std::int64_t p) override { pos_ = p; }
    // lseek moves the descriptor's offset, but Read and Write never use that offset.
    std::int64_t Size() const override { return ::lseek(fd_, 0, SEEK_END); }
    void SetSize(std::int64_t s) override { (void)::ftruncate(fd_, s); }
    // Exposing the descriptor lets the engine send a download straight from the memfd.
    int ReadDescriptor() const override { return fd_; }

private:
    int fd_;
    bool owned_;
    std::int64_t pos_ = 0;
};

// Fills a fresh memfd in 1 MiB blocks, clipping the last one. For example, 4096 bytes takes one
// write of 4096, and 256 MiB takes 256 full writes.
int MakeFile(std::size_t size) {
    const int fd = memfd_create("bench", MFD_CLOEXEC);
    std::vector<char> block(1 << 20, 'x');
    for (std::size_t done = 0; done < size; done += block.size())
        (void)::write(fd, block.data(), std::min(block.size(), size - done));
    return fd;
}

// Admits everyone; downloads from two memfds, uploads into fresh ones.
struct BenchHandler : Handler {
    bool Login(Session&, const std::string&, const std::string&) override { return true; }
    Result<std::unique_ptr<Stream>> RetrieveFile(Session&, const std::string& path) override {
        // Each download gets its own dup, so destroying the stream closes only that copy and the
        // shared file stays open. The path "/big" picks the 256 MiB file; any other path picks the
        // 4 KiB one.
        const int file = ::dup(path == "/big" ? bigFile : smallFile);
        return std::unique_ptr<Stream>(std::make_unique<MemfdStream>(file, true));
    }
    Result<Upload> StoreFile(Session&, const std::string& path, StoreMode) override {
        // Each upload lands in a new, unowned-by-anyone-else memfd that is closed when the stream
        // is destroyed.
        return Upload{std::make_unique<MemfdStream>(memfd_create("up", MFD_CLOEXEC), true), path};
    }
    // Both files are built once, when BenchHandler is constructed as part of the shared Bench.
    int bigFile = MakeFile(256u << 20);
    int smallFile = MakeFile(4096);
};

struct Bench {
    Bench() {
        Config config;
        // Binds loopback only. The queue of 1024 gives room for the 1000 back-to-back connects of
        // BM_IdleSessionsMemory.
        config.bindings = {*Endpoint::Parse("127.0.0.1")};
        config.listenQueue = 1024;
        server.Start(config);
        // The port is read only after Start, from the first listening endpoint.
        port = server.Listening().at(0).Port();
    }
    BenchHandler handler;
    // Declared after handler, so the server is built after its handler and destroyed before it.
    Server server{handler};
    std::uint16_t port = 0;
};

// A function-local static gives one server for every benchmark, started on first use.
Bench& Shared() {
    static Bench bench;
    return bench;
}

struct Client {
    explicit Client(std::uint16_t port) {
        platform::CreateStreamSocket(fd);
        platform::SetNoDelay(fd, true);
        platform::ConnectSocket(fd, *Endpoint::Parse("127.0.0.1", port), 5000);
        // Consumes the greeting, so each later Reply returns the answer to its own command.
        Reply();
    }
    ~Client() { platform::CloseSocket(fd); }
    // Returns one CRLF-terminated line and keeps any bytes after it in buffer for the next call.
    // It throws once the server closes the control connection or receiving fails.
    std::string Reply() {
        for (;;) {
            const auto end = buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return line;
            }
            char chunk[512];
            int error = 0;
            const long n = platform::ReceiveSocket(fd, chunk, sizeof chunk, error);
            if (n <= 0) throw std::runtime_error("control closed");
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    std::string Command(const std::string& line) {
        const std::string wire = line + "\r\n";
        int error = 0;
        platform::SendSocket(fd, wire.data(), wire.size(), error);
        return Reply();
    }
    void Login() {
        Command("USER bench");
        Command("PASS bench");
    }
    int Pasv() {
        const std::string r = Command("PASV");
        unsigned h1, h2, h3, h4, p1, p2;
        // The six numbers follow '('. The port is p1*256+p2; for example, (127,0,0,1,195,80) gives
        // 195*256+80 = 50000. The host numbers are ignored, and the data connection always goes to
        // 127.0.0.1.
        std::sscanf(r.c_str() + r.find('('), "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2);
        int data = -1;
        platform::CreateStreamSocket(data);
        platform::ConnectSocket(data, *Endpoint::Parse("127.0.0.1", static_cast<std::uint16_t>(p1 * 256 + p2)), 5000);
        return data;
    }
    // RETR into a 128 KiB buffer; returns the bytes received.
    std::int64_t Retrieve(const std::string& name) {
        const int data = Pasv();
        // Waits for the 150 line before reading, then reads until the server closes the data
        // connection (receive returns 0).
        Command("RETR " + name);
        // One 128 KiB buffer per thread, reused by every call.
        static thread_local std::vector<char> sink(128 * 1024);
        std::int64_t total = 0;
        int error = 0;
        for (long n; (n = platform::ReceiveSocket(data, sink.data(), sink.size(), error)) > 0;) total += n;
        platform::CloseSocket(data);
        // Read only after the data connection ends.
        Reply();  // 226
        return total;
    }
    std::int64_t Store(std::int64_t size) {
        const int data = Pasv();
        Command("STOR up");
        static thread_local std::vector<char> block(128 * 1024, 'y');
        std::int64_t sent = 0;
        int error = 0;
        // Sends 128 KiB blocks until size bytes are out or a send fails; 256 MiB takes 2048
        // blocks. Closing the data socket marks the end of the upload.
        while (sent < size) {
            const long n = platform::SendSocket(
                data, block.data(), static_cast<std::size_t>(std::min<std::int64_t>(block.size(), size - sent)), error);
            if (n <= 0) break;
            sent += n;
        }
        platform::CloseSocket(data);
        Reply();
        return sent;
    }
    int fd = -1;
    std::string buffer;
};

void BM_RetrieveLargeFile(benchmark::State& state) {
    Client c(Shared().port);
    c.Login();
    std::int64_t bytes = 0;
    // One logged-in session serves all 8 iterations. The summed bytes give the throughput.
    for (auto _ : state) bytes += c.Retrieve("big");
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RetrieveLargeFile)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoreLargeFile(benchmark::State& state) {
    Client c(Shared().port);
    c.Login();
    std::int64_t bytes = 0;
    for (auto _ : state) bytes += c.Store(256 << 20);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StoreLargeFile)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallFilesOneSession(benchmark::State& state) {
    Client c(Shared().port);
    c.Login();
    for (auto _ : state) c.Retrieve("small");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallFilesOneSession)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ConnectLoginQuit(benchmark::State& state) {
    // Each iteration measures a full connect, greeting, login and QUIT; the Client destructor
    // closes its socket.
    for (auto _ : state) {
        Client c(Shared().port);
        c.Login();
        c.Command("QUIT");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConnectLoginQuit)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Scans /proc/self/status token by token for "VmRSS:" and returns the number after it, in KiB, or
// 0 if it is absent. Lines are skipped up to 1024 characters.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

// Resident memory added per idle logged-in session (client sockets live in
// the same process, so this is an upper bound for the server side).
void BM_IdleSessionsMemory(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        const long before = ResidentKiB();
        std::vector<std::unique_ptr<Client>> clients;
        for (std::size_t i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<Client>(Shared().port));
            clients.back()->Login();
        }
        // A NOOP round trip on every session makes sure each one has answered before memory is
        // read.
        for (auto& c : clients) c->Command("NOOP");
        // For example, 40000 KiB more across 1000 sessions gives 40 KiB per session.
        state.counters["KiB_per_session"] = static_cast<double>(ResidentKiB() - before) / static_cast<double>(count);
        // Sessions are ended before the vector destroys the clients and closes their sockets.
        for (auto& c : clients) c->Command("QUIT");
    }
}
BENCHMARK(BM_IdleSessionsMemory)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// guard_bench: how the FTP service holds up against one hostile address.
//
//   build/bench/guard/guard_bench [--entries N] [--flood-connections N] [--flood-passwords N]
//
// 1. Flood: from 127.0.0.1 (throttled as any address), N connection attempts
//    and N wrong passwords pipelined over a few connections, while a client
//    from 127.0.0.2 keeps connecting, logging in and sending NOOP. Prints the
//    slowest and median answer times of that client (goal: under 100 ms).
// 2. Listing: ten clients list a folder of N entries at once; prints the
//    server's resident memory before, at its peak and after.
//
// Everything stays on loopback; every socket wait is bounded.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "accounts/account_table.h"
#include "config/current_settings.h"
#include "config/protection.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "session/ftp_service.h"
#include "support/ftp_test_client.h"
#include "support/scratch_folder.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class QuietUi : public session::UiBridge {
public:
    void RequestConnectionPagesRefresh() override {}
    void ScheduleConnectionPagesRefresh() override {}
    void RequestBlockPageRefresh() override {}
    void ShowBalloon(int, const std::string&) override {}
};

long ResidentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    }
    return -1;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Connect from 127.0.0.2, read the greeting, log in, NOOP: the times of
// each answer.
void Probe(std::uint16_t port, std::vector<double>& times) {
    testing::TestClient client;
    auto start = Clock::now();
    if (!client.Connect(port, "127.0.0.2")) return;
    client.ReadReply(2000);
    times.push_back(Milliseconds(Clock::now() - start));
    start = Clock::now();
    client.Login("anonymous", "probe@");
    times.push_back(Milliseconds(Clock::now() - start));
    start = Clock::now();
    client.Command("NOOP");
    times.push_back(Milliseconds(Clock::now() - start));
}

void Flood(std::uint16_t port, int connections, int passwords) {
    std::atomic<bool> flooding{true};
    std::vector<double> times;
    std::thread prober([&] {
        while (flooding.load()) {
            Probe(port, times);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The passwords go pipelined over ten connections, as fast as the
    // sockets take them; the server answers each after its delay.
    std::vector<int> guessers;
    const std::string batch = [] {
        std::string text;
        for (int i = 0; i < 100; ++i) text += "USER alice\r\nPASS wrong" + std::to_string(i) + "\r\n";
        return text;
    }();
    for (int i = 0; i < 10; ++i) guessers.push_back(testing::ConnectLoopback(port, "127.0.0.1", 4096));
    int sent = 0;
    const auto floodStart = Clock::now();
    for (int round = 0; sent < passwords && Clock::now() - floodStart < std::chrono::seconds(20); ++round) {
        for (const int fd : guessers) {
            if (fd < 0 || sent >= passwords) continue;
            int error = 0;
            const long n = platform::SendSocketNoWait(fd, batch.data(), batch.size(), error);
            if (n > 0) sent += static_cast<int>(n * 100 / static_cast<long>(batch.size()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int refused = 0;
    for (int i = 0; i < connections; ++i) {
        testing::TestClient attempt;
        if (attempt.Connect(port, "127.0.0.1") && attempt.ReadReply(2000).rfind("421", 0) == 0) ++refused;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    flooding = false;
    prober.join();
    for (const int fd : guessers) testing::CloseFd(fd);
    std::sort(times.begin(), times.end());
    std::printf(
        "flood: %d wrong passwords queued (the socket buffers hold the rest back), %d of %d connection "
        "attempts refused with 421\n",
        sent, refused, connections);
    if (times.empty()) {
        std::printf("flood: the other client got no answer at all\n");
        return;
    }
    std::printf("flood: other client's answers (%zu): median %.2f ms, slowest %.2f ms\n", times.size(),
                times[times.size() / 2], times.back());
}

void Listing(std::uint16_t port) {
    const long before = ResidentKiB("VmRSS:");
    std::vector<std::thread> clients;
    std::atomic<long> lines{0};
    std::atomic<long> peak{before};
    std::atomic<bool> listing{true};
    std::thread watcher([&] {
        while (listing.load()) {
            peak = std::max(peak.load(), ResidentKiB("VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
        clients.emplace_back([&] {
            // From an address the flood did not get banned.
            testing::TestClient client;
            client.Connect(port, "127.0.0.3");
            client.ReadReply();
            client.Login("anonymous", "list@");
            const int data = testing::ConnectLoopback(client.Pasv(), "127.0.0.3");
            platform::SetStallTimeout(data, 60000);
            client.Send("LIST /Big");
            client.ReadReply(60000);
            // Counted and dropped as it comes, so only the server's memory
            // is measured.
            char buffer[65536];
            for (;;) {
                int error = 0;
                const long n = platform::ReceiveSocket(data, buffer, sizeof buffer, error);
                if (n <= 0) break;
                lines += static_cast<long>(std::count(buffer, buffer + n, '\n'));
            }
            testing::CloseFd(data);
            client.ReadReply(60000);
        });
    }
    for (auto& client : clients) client.join();
    listing = false;
    watcher.join();
    const long after = ResidentKiB("VmRSS:");
    std::printf(
        "listing: 10 clients, %ld lines in %.0f ms; resident memory %ld KiB before, %ld KiB peak, %ld KiB "
        "after\n",
        lines.load(), Milliseconds(Clock::now() - start), before, peak.load(), after);
}

}  // namespace

int main(int argc, char** argv) {
    int entries = 100000;
    int connections = 2000;
    int passwords = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--entries") entries = value;
        if (option == "--flood-connections") connections = value;
        if (option == "--flood-passwords") passwords = value;
    }
    testing::ScratchFolder scratch("corvane-guard-bench");
    const fs::path root = scratch.Path();
    fs::create_directories(root / "data");
    fs::create_directories(root / "big");
    platform::SetDataFolder((root / "data").string());
    for (int i = 0; i < entries; ++i) std::ofstream(root / "big" / ("entry-" + std::to_string(i) + ".txt"));

    config::Settings settings = config::DefaultSettingsRecord();
    config::SetFieldText(settings.accessLogPath, (root / "data" / "access.log").string());
    config::SetCurrentSettings(settings);
    accounts::Accounts().LoadAnonymous();
    accounts::Accounts().EditAccount(
        0, [&](accounts::Account& a) { accounts::AddShare(a, "Big", (root / "big").string(), accounts::kShareRead); });
    config::ProtectionOverrides protection;
    protection.throttleLoopback = true;
    config::SetProtectionOverrides(protection);

    QuietUi ui;
    auto service = session::CreateFtpService(ui);
    service->SetGreeting("guard bench");
    service->Start(0, 200);
    const auto port = static_cast<std::uint16_t>(service->ListeningPort());
    Flood(port, connections, passwords);
    Listing(port);
    service->Stop();
    return 0;
}

// The Active tab of the Connections page against a live server on
// 127.0.0.1:
// - BM_RedrawActive1000: one redraw with 1000 connected sessions from 1000
//   addresses, each with an entry in the last connections. Target: under
//   20 ms.
// - BM_ActiveDataWhileClientsChurn: the GUI thread's read of the active rows
//   (the part of a redraw that takes the engine's session list lock) while
//   100 client threads connect, log in, ask and leave without pause. The
//   reported max_wait_ms is the longest single read. Target: under 1 ms.
// - BM_SessionSnapshotWhileClientsTransfer: the same read while 100 clients
//   each download small files one after another (PASV, RETR of 4 KiB,
//   without pause), so that sessions take the engine's locks for their
//   transfers too. Reports the p99, p99.9 and max of the single reads
//   (wall), and apart from them the lock wait of each read: its wall time
//   less the time the GUI thread ran and the time it was runnable but got
//   no CPU (run-queue delay), which leaves the time it slept, that is
//   waited for a lock. Target: lock wait max under 1 ms. On a machine with
//   more runnable threads than cores the wall max also holds the times the
//   GUI thread was not scheduled, which no lock causes.
// BM_RedrawActive1000 also reports how long its burst of 1000 connects took
// per hundred (connect_ms_first100, connect_ms_worst100): a listen queue
// that overflows shows as whole seconds of SYN retries.
//
//   QT_QPA_PLATFORM=offscreen build/bench/connections_page_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "accounts/account_table.h"
#include "config/current_settings.h"
#include "config/language.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "platform/thread_times.h"
#include "records/record_lists.h"
#include "session/ftp_service.h"
#include "support/ftp_test_client.h"
#include "ui/connections_page.h"
#include "ui/icons.h"

namespace {

using namespace corvane;
namespace client = corvane::testing;

class QuietUi : public session::UiBridge {
public:
    void RequestConnectionPagesRefresh() override {}
    void ScheduleConnectionPagesRefresh() override {}
    void RequestBlockPageRefresh() override {}
    void ShowBalloon(int, const std::string&) override {}
};

void PrepareDataFolder() {
    const std::string folder = std::filesystem::temp_directory_path() / "corvane-connections-page-bench";
    std::filesystem::create_directories(folder);
    platform::SetDataFolder(folder);
    config::Settings settings = config::DefaultSettingsRecord();
    config::SetFieldText(settings.accessLogPath, "");
    config::SetCurrentSettings(settings);
    config::DiscoverLanguages(config::kDefaultLanguageName);
    accounts::Accounts().LoadAnonymous();
    ui::RegisterUiResources();
}

std::string AddressOf(int i) { return "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250); }

void BM_RedrawActive1000(benchmark::State& state) {
    QuietUi quiet;
    auto service = session::CreateFtpService(quiet);
    service->Start(0, 0);
    const auto port = static_cast<std::uint16_t>(service->ListeningPort());
    std::vector<int> fds;
    // The connections come in a burst, as from many clients at once.
    std::vector<double> hundredMs;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        fds.push_back(client::ConnectLoopback(port, AddressOf(i)));
        records::lastConnections.Touch(AddressOf(i), "anonymous", "/folder" + std::to_string(i % 37));
        if (i % 100 == 99) {
            const auto now = std::chrono::steady_clock::now();
            hundredMs.push_back(std::chrono::duration<double, std::milli>(now - start).count());
            start = now;
        }
    }
    state.counters["connect_ms_first100"] = hundredMs.front();
    state.counters["connect_ms_worst100"] = *std::max_element(hundredMs.begin(), hundredMs.end());
    // Every session is in the engine's list once its greeting arrives.
    for (int fd : fds) {
        int error = 0;
        char buffer[512];
        if (platform::WaitReadable(fd, 5000, error) > 0) platform::ReceiveSocket(fd, buffer, sizeof buffer, error);
    }
    ui::ConnectionsPage page([](QWidget*, const QString&, const QString&) {});
    page.resize(640, 480);
    page.SetService(service.get());
    page.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        page.RefreshNow();
        QCoreApplication::processEvents();  // the paint of the new rows
    }
    const auto rows = service->ActiveConnections(false, false);
    state.counters["rows"] = static_cast<double>(rows.size());
    for (int fd : fds) client::CloseFd(fd);
    service.reset();
    records::lastConnections.WithLocked([](records::TimedRecordList& l) { l.Clear(); });
}
BENCHMARK(BM_RedrawActive1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ActiveDataWhileClientsChurn(benchmark::State& state) {
    QuietUi quiet;
    auto service = session::CreateFtpService(quiet);
    service->Start(0, 0);
    const auto port = static_cast<std::uint16_t>(service->ListeningPort());
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int t = 0; t < 100; ++t) {
        clients.emplace_back([&, t] {
            while (!stop) {
                const int fd = client::ConnectLoopback(port, AddressOf(t));
                if (fd < 0) continue;
                client::SendAll(fd, "USER anonymous\r\nPASS a@\r\nPWD\r\nNOOP\r\nQUIT\r\n");
                client::ReadUntilClosed(fd, 2000);
                client::CloseFd(fd);
            }
        });
    }
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(service->ActiveConnections(false, false));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
    }
    state.counters["max_wait_ms"] = worstMs;
    stop = true;
    for (auto& c : clients) c.join();
    service.reset();
    records::lastConnections.WithLocked([](records::TimedRecordList& l) { l.Clear(); });
}
BENCHMARK(BM_ActiveDataWhileClientsChurn)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// One client's loop: log in once, then download the small file again and
// again, each time over a new passive data connection.
void DownloadLoop(std::uint16_t port, const std::string& from, const std::atomic<bool>& stop,
                  std::atomic<long>& files) {
    client::TestClient control;
    if (!control.Connect(port, from)) return;
    control.ReadLine();
    control.Send("USER anonymous");
    control.ReadLine();
    control.Send("PASS a@");
    control.ReadLine();
    control.Send("TYPE I");
    control.ReadLine();
    while (!stop) {
        control.Send("PASV");
        const std::string reply = control.ReadLine();
        int h1 = 0, h2 = 0, h3 = 0, h4 = 0, p1 = 0, p2 = 0;
        const auto open = reply.find('(');
        if (open == std::string::npos ||
            std::sscanf(reply.c_str() + open + 1, "%d,%d,%d,%d,%d,%d", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
            return;
        const int data = client::ConnectLoopback(static_cast<std::uint16_t>(p1 * 256 + p2), from);
        control.Send("RETR /Pub/small.bin");
        control.ReadLine();  // 150
        client::ReadUntilClosed(data, 2000);
        client::CloseFd(data);
        control.ReadLine();  // 226
        ++files;
    }
}

void BM_SessionSnapshotWhileClientsTransfer(benchmark::State& state) {
    const std::string folder = std::filesystem::temp_directory_path() / "corvane-connections-page-bench-pub";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder + "/small.bin", std::ios::binary | std::ios::trunc);
        out << std::string(4096, 'x');
    }
    accounts::Accounts().EditAccount(
        0, [&](accounts::Account& a) { accounts::AddShare(a, "Pub", folder, accounts::kShareRead); }, false);
    QuietUi quiet;
    auto service = session::CreateFtpService(quiet);
    service->Start(0, 0);
    const auto port = static_cast<std::uint16_t>(service->ListeningPort());
    std::atomic<bool> stop{false};
    std::atomic<long> files{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 100; ++t) clients.emplace_back([&, t] { DownloadLoop(port, AddressOf(t), stop, files); });
    // Measured only once the downloads are under way.
    const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (files < 1000 && std::chrono::steady_clock::now() < ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const long filesBefore = files;
    std::vector<double> samples;
    std::vector<double> lockWaits;
    std::vector<double> cpuWaits;
    using Ms = std::chrono::duration<double, std::milli>;
    for (auto _ : state) {
        const platform::ThreadTimes before = platform::CurrentThreadTimes();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(service->ActiveConnections(false, false));
        const auto end = std::chrono::steady_clock::now();
        const platform::ThreadTimes after = platform::CurrentThreadTimes();
        const double wall = Ms(end - start).count();
        const double ran = Ms(after.onCpu - before.onCpu).count();
        const double queued = Ms(after.waitingForCpu - before.waitingForCpu).count();
        samples.push_back(wall);
        cpuWaits.push_back(queued);
        // The times of the thread span the two clock reads as well, so a
        // read without any sleep comes out a little below zero.
        lockWaits.push_back(std::max(0.0, wall - ran - queued));
        // A page reads far less often than this; the pause lets the
        // transfers run between reads as they would.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    stop = true;
    for (auto& c : clients) c.join();
    for (auto* list : {&samples, &lockWaits, &cpuWaits}) std::sort(list->begin(), list->end());
    state.counters["p99_ms"] = samples[samples.size() * 99 / 100];
    state.counters["p999_ms"] = samples[samples.size() * 999 / 1000];
    state.counters["max_wait_ms"] = samples.back();
    state.counters["lock_p99_ms"] = lockWaits[lockWaits.size() * 99 / 100];
    state.counters["lock_max_ms"] = lockWaits.back();
    state.counters["runq_max_ms"] = cpuWaits.back();
    state.counters["lock_p999_ms"] = lockWaits[lockWaits.size() * 999 / 1000];
    state.counters["lock_over_1ms"] =
        static_cast<double>(lockWaits.end() - std::upper_bound(lockWaits.begin(), lockWaits.end(), 1.0));
    state.counters["files_while_measured"] = static_cast<double>(files - filesBefore);
    service.reset();
    accounts::Accounts().LoadAnonymous();
    records::lastConnections.WithLocked([](records::TimedRecordList& l) { l.Clear(); });
}
BENCHMARK(BM_SessionSnapshotWhileClientsTransfer)->Unit(benchmark::kMicrosecond)->Iterations(5000);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareDataFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

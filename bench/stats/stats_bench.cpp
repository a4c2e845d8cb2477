// The statistics on a generated access log of 1,000,000 records: loading,
// each of the six views over the whole log (every column as sort column),
// and the memory a loaded table takes compared with the log's size.
//
// The log is written once to <build>/bench/stats-1m.log and reused; delete
// it to make a new one. Targets: load < 1 s, each view < 0.3 s, memory
// < 3 x the log.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/local_time.h"
#include "records/access_log.h"
#include "stats/views.h"

namespace {

using namespace corvane;

constexpr int kRecords = 1'000'000;

std::string LogPath() { return (std::filesystem::path(CORVANE_BENCH_DIR) / "stats-1m.log").string(); }

// A server's hundred days: 300 client hosts, 100 user names, 30 shares with
// 400 folders each; logins, listings and downloads far more often than
// uploads, deletions and share changes; records in time order. File names
// are drawn from 8.4 million paths, so most files appear once or twice
// (about 300,000 distinct files): the hard case for memory and for sorting
// the Files view by name.
void WriteLog(const std::string& path) {
    std::filesystem::remove(path);
    std::mt19937 rng(20260320);
    auto below = [&](unsigned n) { return static_cast<int>(rng() % n); };
    const std::time_t start = platform::ToEpochSeconds(platform::LocalTimeOf(1767225600));  // 2026-01-01
    for (int i = 0; i < kRecords; ++i) {
        const std::time_t at = start + static_cast<std::time_t>(i) * 864 / 100;  // 100 days
        const int roll = below(1000);
        const std::int32_t kind = roll < 100   ? 1
                                  : roll < 200 ? 2
                                  : roll < 400 ? 16
                                  : roll < 650 ? 17
                                  : roll < 850 ? 35
                                  : roll < 900 ? 36
                                  : roll < 930 ? 33
                                  : roll < 960 ? 34
                                  : roll < 980 ? 18
                                  : roll < 999 ? 19
                                               : (below(2) ? 49 : 51);
        const int host = below(300);
        const std::string ip =
            "10." + std::to_string(host / 100) + "." + std::to_string(host % 100) + "." + std::to_string(1 + host % 7);
        const std::string user = host % 3 == 0 ? "anonymous" : "user" + std::to_string(host % 100);
        const std::string share = "Share" + std::to_string(below(30));
        const std::string folder = "/" + share + "/folder" + std::to_string(below(400));
        const std::string file = folder + "/file-" + std::to_string(below(700)) + ".dat";
        records::AccessRecord r;
        r.time = platform::LocalTimeOf(at, below(1000));
        r.kind = kind;
        r.host = ip;
        r.user = user;
        switch (kind) {
            case 1:
                r.path = below(4) ? "/" : "/" + share;
                r.detail = below(20) ? user : "Blocked";
                break;
            case 2: r.user.clear(); break;
            case 16:
            case 17:
                r.path = below(3) ? "/" + share : folder;
                r.detail = "/srv/ftp" + r.path;
                break;
            case 49:
            case 51:
                r.host = r.user = kind == 49 ? "system" : " ";
                r.path = "/" + share;
                r.detail = "/srv/ftp/" + share;
                break;
            case 34:
                r.path = file;
                r.detail = file + ".old";
                break;
            default:
                r.path = file;
                r.detail = "/srv/ftp" + file;
                break;
        }
        records::AppendAccessRecord(path, r);
    }
}

std::size_t LogBytes() { return std::filesystem::file_size(LogPath()); }

// Resident and peak resident memory of the process, in bytes.
std::size_t StatusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size())) * 1024;
    return 0;
}

void BM_Load(benchmark::State& state) {
    const std::size_t before = StatusBytes("VmRSS:");
    std::size_t tableBytes = 0, afterLoad = 0;
    for (auto _ : state) {
        stats::Statistics statistics;
        benchmark::DoNotOptimize(statistics.Load(LogPath()));
        tableBytes = statistics.Table().MemoryBytes();
        afterLoad = StatusBytes("VmHWM:");
    }
    const double log = static_cast<double>(LogBytes());
    state.counters["log_MB"] = log / 1e6;
    state.counters["table_MB"] = static_cast<double>(tableBytes) / 1e6;
    state.counters["table_x_log"] = static_cast<double>(tableBytes) / log;
    // Peak resident growth while loading: the table plus the reader's buffer
    // and the vectors' growth.
    state.counters["peak_growth_x_log"] = static_cast<double>(afterLoad - before) / log;
}

stats::Statistics& Loaded() {
    static stats::Statistics statistics = [] {
        stats::Statistics s;
        s.Load(LogPath());
        return s;
    }();
    return statistics;
}

void BM_View(benchmark::State& state) {
    stats::Statistics& statistics = Loaded();
    stats::RefreshInputs in;
    in.view = static_cast<stats::View>(state.range(0));
    in.fromDay = platform::LocalTimeOf(1767225600 - 86400);
    in.toDay = platform::LocalTimeOf(1767225600 + 101 * 86400);
    // The busiest choices: a frequent client and a share.
    in.selectedHost = "10.0.0.1";
    in.selectedShare = "share7";
    const stats::SortState sort{static_cast<int>(state.range(1)), state.range(1) == 1};
    std::size_t rows = 0;
    for (auto _ : state) {
        const stats::ViewRows view = statistics.Refresh(in, sort);
        rows = view.Size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_FilteredView(benchmark::State& state) {
    stats::Statistics& statistics = Loaded();
    stats::RefreshInputs in;
    in.view = static_cast<stats::View>(state.range(0));
    in.fromDay = platform::LocalTimeOf(1767225600 - 86400);
    in.toDay = platform::LocalTimeOf(1767225600 + 101 * 86400);
    // The first filter field of each view; the Host details view filters on
    // the action there, so it looks for a word of the action names.
    in.filterText = in.view == stats::View::kHostDetails ? "file" : "1";
    in.filterItem = 0;
    in.selectedHost = "10.0.0.1";
    in.selectedShare = "share7";
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = statistics.Refresh(in, stats::SortState{}).Size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_View)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}})
    ->ArgNames({"view", "sort"});
BENCHMARK(BM_FilteredView)->Unit(benchmark::kMillisecond)->DenseRange(0, 5)->ArgName("view");

int main(int argc, char** argv) {
    if (!std::filesystem::exists(LogPath())) WriteLog(LogPath());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

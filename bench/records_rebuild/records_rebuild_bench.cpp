// Generates access logs of a realistic mix (a few thousand client addresses,
// logins, listings, transfers, disconnects, a few blocked logins) and times
// the rebuild of the last connections from them, plus the record-by-record
// reader for comparison. Prints the best and the median of a few runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/binary_codec.h"
#include "records/access_log.h"
#include "records/record_lists.h"

namespace {

using corvane::records::AccessRecord;

// Writes `count` records for `hosts` addresses straight in the file layout
// (appending a million records one open at a time would only time the
// generator).
void Generate(const std::string& path, std::size_t count, int hosts, unsigned seed) {
    std::mt19937 rng(seed);
    // A few addresses do most of the traffic, as on a real server.
    std::vector<double> weights(static_cast<std::size_t>(hosts));
    for (int i = 0; i < hosts; ++i) weights[static_cast<std::size_t>(i)] = 1.0 / (1 + i);
    std::discrete_distribution<int> pickHost(weights.begin(), weights.end());
    const char* shares[] = {"Music", "Video", "Docs", "Фото", "Public"};
    const std::int32_t kinds[] = {1, 2, 16, 17, 17, 35, 35, 35, 36, 18, 33, 34};
    corvane::platform::ByteWriter out(count * 110);
    std::time_t now = 1700000000;
    for (std::size_t i = 0; i < count; ++i) {
        now += rng() % 3;
        const int h = pickHost(rng);
        AccessRecord r;
        r.time = corvane::platform::LocalTimeOf(now, static_cast<int>(rng() % 1000));
        r.kind = kinds[rng() % (sizeof kinds / sizeof kinds[0])];
        r.host = "10." + std::to_string(h / 65536 % 256) + "." + std::to_string(h / 256 % 256) + "." +
                 std::to_string(h % 256);
        r.user = (h % 5 == 0) ? "anonymous" : "user" + std::to_string(h % 40);
        const std::string share = shares[rng() % 5];
        r.path = "/" + share + "/album" + std::to_string(rng() % 50) + "/track" + std::to_string(rng() % 20) + ".mp3";
        r.detail = "/srv/ftp/" + share + r.path;
        if (r.kind == 2) r.user = r.path = r.detail = "";
        if (r.kind == 1) {
            r.path = "/";
            r.detail = (rng() % 50 == 0) ? "Blocked" : r.user;
        }
        out.WriteTime(r.time);
        out.WriteI32(r.kind);
        out.WriteLengthPrefixedText(r.host);
        out.WriteLengthPrefixedText(r.user);
        out.WriteLengthPrefixedText(r.path);
        out.WriteLengthPrefixedText(r.detail);
    }
    const std::string& bytes = out.Bytes();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

template <typename Fn>
void Time(const char* what, int runs, Fn&& fn) {
    std::vector<double> ms;
    std::size_t result = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        result = fn();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s best %8.1f ms  median %8.1f ms  (result %zu)\n", what, ms.front(), ms[ms.size() / 2], result);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    char dir[] = "/tmp/corvane-rebuild-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const int runs = 5;

    struct Mix {
        const char* name;
        int hosts;
    };
    std::vector<Mix> mixes = {{"300 hosts", 300}, {"3000 hosts", 3000}, {"100000 hosts (full list)", 100000}};
    if (argc > 2) mixes = {{"hosts as given", std::atoi(argv[2])}};
    for (const Mix& mix : mixes) {
        const std::string log = std::string(dir) + "/access.log";
        Generate(log, count, mix.hosts, 42);
        std::printf("%zu records, %s:\n", count, mix.name);
        Time("  rebuild of the last connections", runs, [&] {
            corvane::records::TimedRecordList list(corvane::records::FullListPolicy::kReplaceOldest);
            corvane::records::RebuildFromAccessLog(list, log);
            return list.Count();
        });
        Time("  record-by-record reader, no list", runs, [&] {
            std::size_t n = 0;
            auto f = corvane::records::OpenAccessLogForReading(log);
            AccessRecord r;
            while (corvane::records::ReadAccessRecord(f, r)) ++n;
            corvane::records::CloseAccessLog(f);
            return n;
        });
        std::remove(log.c_str());
    }
    rmdir(dir);
    return 0;
}

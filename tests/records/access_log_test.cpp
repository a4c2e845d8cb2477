/*
 * Tests the access log, where records are appended one at a time to a file and read back by three
 * readers that must always agree: one record at a time, a bulk callback over views, and batches of
 * views. It covers the byte layout, the clipping and normalising of texts, logs that are missing,
 * empty, cut or damaged, appends from many threads and processes, and a failing append that must
 * leave no partial record. ReadBothWays is the shared check: it reads each file all three ways and
 * returns the one-by-one result.
 */
#include "records/access_log.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "support/fixed_clock.h"
#include "support/sample_files.h"
#include "test_util.h"

namespace corvane::records {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::U32;
using testing::WriteFile;

// A fixed time with non-zero milliseconds, used as the stamp of every test record and as the
// clock's value, so written and read records can be compared field by field.
platform::SystemTime SampleTime() {
    platform::SystemTime t;
    t.year = 2024;
    t.month = 3;
    t.dayOfWeek = 5;
    t.day = 15;
    t.hour = 13;
    t.minute = 45;
    t.second = 7;
    t.milliseconds = 250;
    return t;
}

AccessRecord Record(std::int32_t kind, std::string host, std::string user, std::string path, std::string detail) {
    return {SampleTime(), kind, std::move(host), std::move(user), std::move(path), std::move(detail)};
}

// Opens the log, calls ReadAccessRecord until it returns false, then closes; a missing file gives
// a null handle, which ReadAccessRecord treats as the end.
std::vector<AccessRecord> ReadAllOneByOne(const std::string& path) {
    std::vector<AccessRecord> out;
    AccessLogFile file = OpenAccessLogForReading(path);
    AccessRecord r;
    while (ReadAccessRecord(file, r)) out.push_back(r);
    CloseAccessLog(file);
    return out;
}

// Each view is turned into a record inside the callback, and the count the reader returns must
// equal the number of records delivered.
std::vector<AccessRecord> ReadAllInBulk(const std::string& path) {
    std::vector<AccessRecord> out;
    const std::size_t n = ForEachAccessRecord(path, [&](const AccessRecordView& v) { out.push_back(v.ToRecord()); });
    EXPECT_EQ(n, out.size());
    return out;
}

void ExpectSame(const AccessRecord& a, const AccessRecord& b) {
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.host, b.host);
    EXPECT_EQ(a.user, b.user);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.detail, b.detail);
}

// Views are converted inside the callback, while the batch is still current, because a refill may
// move what they point at.
std::vector<AccessRecord> ReadAllInBatches(const std::string& path) {
    std::vector<AccessRecord> out;
    const std::size_t n = ForEachAccessRecordBatch(path, [&](const AccessRecordView* batch, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) out.push_back(batch[i].ToRecord());
    });
    EXPECT_EQ(n, out.size());
    return out;
}

// Every reader must agree on every file, whole or damaged.
std::vector<AccessRecord> ReadBothWays(const std::string& path) {
    // One-by-one reading is the reference; the bulk and batch results are compared with it first
    // in size and then field by field over the common prefix, so a size mismatch still shows the
    // first differing record.
    const auto one = ReadAllOneByOne(path);
    for (const auto& other : {ReadAllInBulk(path), ReadAllInBatches(path)}) {
        EXPECT_EQ(one.size(), other.size());
        for (std::size_t i = 0; i < one.size() && i < other.size(); ++i) ExpectSame(one[i], other[i]);
    }
    return one;
}

// A log larger than the bulk readers' buffer: records of odd sizes cross
// the buffer's end, and a batch must never hold a view its refill moved.
TEST(AccessLog, ReadersAgreeAcrossBufferRefills) {
    ScratchFolder dir;
    // Seven records whose paths grow by 13 bytes each form a cycle of varied sizes, repeated past
    // 9 MiB so the file spans several buffer fills.
    const std::string one = dir.File("one.log");
    for (int i = 0; i < 7; ++i)
        AppendAccessRecord(one, Record(17, "10.0.0." + std::to_string(i), "u", "/S/" + std::string(i * 13, 'p'), ""));
    std::string cycle = ReadFile(one);
    std::string bytes;
    while (bytes.size() < (9u << 20)) bytes += cycle;
    // 30 bytes is shorter than any record here (a 20-byte head, a 4-byte length and a host of at
    // least 9 bytes), so the tail yields nothing and only whole cycles count, at 7 records each.
    bytes += cycle.substr(0, 30);  // a truncated last record
    const std::string big = dir.File("big.log");
    WriteFile(big, bytes);
    const auto read = ReadBothWays(big);
    ASSERT_EQ(read.size(), bytes.size() / cycle.size() * 7);
    EXPECT_EQ(read.back().host, "10.0.0.6");
}

TEST(AccessLog, EmptyRecordIsFortyBytesInFileOrder) {
    ScratchFolder dir;
    const std::string log = dir.File("a.log");
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindDisconnect, "", "", "", "")));
    // After the 16-byte head and a 4-byte value come four texts, each framed as a 4-byte length
    // that counts the trailing zero; an empty text takes 4 + 1 bytes, so the record is 16 + 4 + 4
    // × 5 = 40 bytes.
    const std::string expected = std::string("\xE8\x07\x03\x00\x05\x00\x0F\x00\x0D\x00\x2D\x00\x07\x00\xFA\x00", 16) +
                                 U32(2) + (U32(1) + std::string(1, '\0')) + (U32(1) + std::string(1, '\0')) +
                                 (U32(1) + std::string(1, '\0')) + (U32(1) + std::string(1, '\0'));
    EXPECT_EQ(ReadFile(log), expected);
    EXPECT_EQ(expected.size(), 40u);
}

TEST(AccessLog, RecordsRoundTripInOrder) {
    ScratchFolder dir;
    const std::string log = dir.File("a.log");
    // Non-ASCII texts, single spaces and a negative kind must all come back byte for byte and in
    // append order.
    const std::vector<AccessRecord> written = {
        Record(kKindLogin, "192.168.0.7", "anonymous", "/", "anonymous"),
        Record(kKindRetrieveFile, "10.0.0.1", "Пётр", "/Музыка/песня.mp3", "/home/p/Музыка/песня.mp3"),
        Record(kKindShareDeleted, " ", " ", "/Old", "/srv/old"),
        Record(-5, "h", "", "", "Blocked"),
    };
    for (const auto& r : written) ASSERT_TRUE(AppendAccessRecord(log, r));
    const auto read = ReadBothWays(log);
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) ExpectSame(read[i], written[i]);
}

TEST(AccessLog, MakeAccessRecordStampsTheProgramClock) {
    // With the fixed clock installed, MakeAccessRecord's stamp must equal SampleTime; the clock is
    // reset before the comparison so that it does not outlive this call.
    corvane::testing::FixedClock clock(SampleTime());
    platform::SetClockForTesting(&clock);
    const AccessRecord r = MakeAccessRecord(kKindStoreFile, "1.2.3.4", "u", "/a", "/x/a");
    platform::SetClockForTesting(nullptr);
    ExpectSame(r, Record(kKindStoreFile, "1.2.3.4", "u", "/a", "/x/a"));
}

TEST(AccessLog, PathIsNormalisedOnWriteAndOnRead) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // A trailing slash or backslash is dropped once, unless the path is a lone separator: "/a//"
    // loses only its last slash, and "//" becomes "/".
    const std::vector<Case> cases = {
        {"/", "/"},      {"\\", "\\"},     {"", ""},    {"/Music/", "/Music"}, {"/Music\\", "/Music"},
        {"/a//", "/a/"}, {"/a/b", "/a/b"}, {"x/", "x"}, {"//", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NormaliseLogPath(c.path), c.expected);

        ScratchFolder dir;
        const std::string log = dir.File("w.log");
        // Only the path field is normalised; the detail keeps its separator.
        ASSERT_TRUE(AppendAccessRecord(log, Record(kKindListDirectory, "h", "u", c.path, c.path)));
        const std::string bytes = ReadFile(log);
        // The normalised path field and the raw detail field must sit next to each other in the
        // file, each behind a length that counts its zero.
        EXPECT_NE(bytes.find(U32(static_cast<std::uint32_t>(c.expected.size() + 1)) + c.expected + '\0' +
                             U32(static_cast<std::uint32_t>(c.path.size() + 1)) + c.path + '\0'),
                  std::string::npos);

        // A log written by another program may hold the separator: the
        // readers drop it too.
        const std::string raw = dir.File("r.log");
        // A 20-byte zero head, an empty host and user, the raw path, then an empty detail.
        WriteFile(raw, std::string(20, '\0') + U32(1) + std::string(1, '\0') + U32(1) + std::string(1, '\0') +
                           U32(static_cast<std::uint32_t>(c.path.size() + 1)) + c.path + '\0' + U32(1) +
                           std::string(1, '\0'));
        const auto read = ReadBothWays(raw);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].path, c.expected);
    }
}

TEST(AccessLog, MissingOrEmptyLogYieldsNoRecords) {
    ScratchFolder dir;
    EXPECT_EQ(OpenAccessLogForReading(dir.File("missing.log")), nullptr);
    // A missing file must make every reader yield nothing, and CloseAccessLog must accept a
    // default-constructed handle.
    EXPECT_TRUE(ReadBothWays(dir.File("missing.log")).empty());
    AccessRecord r;
    EXPECT_FALSE(ReadAccessRecord(nullptr, r));
    AccessLogFile none;
    CloseAccessLog(none);
    WriteFile(dir.File("empty.log"), "");
    EXPECT_TRUE(ReadBothWays(dir.File("empty.log")).empty());
}

TEST(AccessLog, TruncatedLastRecordIsIgnoredWhereverItIsCut) {
    ScratchFolder dir;
    const std::string log = dir.File("a.log");
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindLogin, "1.1.1.1", "a", "/", "a")));
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindChangeDirectory, "2.2.2.2", "b", "/Music", "/srv/m")));
    const std::string whole = ReadFile(log);
    const std::size_t firstSize = 20 + (4 + 8) + (4 + 2) + (4 + 2) + (4 + 2);
    for (std::size_t cut = firstSize; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        WriteFile(log, whole.substr(0, cut));
        const auto read = ReadBothWays(log);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].host, "1.1.1.1");
    }
}

TEST(AccessLog, DamagedLengthsEndReadingAtThatRecord) {
    ScratchFolder dir;
    const std::string log = dir.File("a.log");
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindLogin, "1.1.1.1", "a", "/", "a")));
    const std::string good = ReadFile(log);
    // Any 20 bytes serve as the head; the damage lies only in the text lengths.
    const std::string head(20, '\x01');
    const std::string empty = U32(1) + std::string(1, '\0');
    const std::string longest(kMaxAccessText, 'x');
    struct Case {
        const char* name;
        std::string record;
        std::size_t expected;  // records read from good + record + good
    };
    const std::vector<Case> cases = {
        {"longest text accepted", head + U32(268) + longest + '\0' + empty + empty + empty, 3},
        {"one byte too long", head + U32(269) + longest + "xx" + '\0' + empty + empty + empty, 1},
        {"zero length", head + empty + U32(0) + empty + empty, 1},
        {"huge length", head + empty + empty + U32(0xFFFFFFFFu) + std::string(300, 'y'), 1},
        {"overlong detail", head + empty + empty + empty + U32(100000) + std::string(2000, 'z'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good record after the bad one must not be reached.
        WriteFile(log, good + c.record + good);
        EXPECT_EQ(ReadBothWays(log).size(), c.expected);
    }
}

TEST(AccessLog, LongTextsAreClippedOnWriteAtACharacterBoundary) {
    ScratchFolder dir;
    const std::string log = dir.File("a.log");
    // 'я' is two bytes: after two ASCII bytes, byte 267 falls inside one.
    std::string detail = "/x";
    for (int i = 0; i < 140; ++i) detail += "я";
    const std::string path(400, 'p');
    // The 400-byte path is cut to kMaxAccessText, and the detail is cut to 266 bytes so that no
    // two-byte letter is split; the record after it must still read back whole.
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindStoreFile, "h", "u", path, detail)));
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindDisconnect, "after", "", "", "")));
    const auto read = ReadBothWays(log);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].path, std::string(kMaxAccessText, 'p'));
    EXPECT_EQ(read[0].detail, detail.substr(0, 266));
    EXPECT_EQ(read[1].host, "after");
}

TEST(AccessLog, BulkReaderAgreesAcrossItsChunkBoundaries) {
    ScratchFolder dir;
    const std::string log = dir.File("a.log");
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindLogin, "1.1.1.1", "a", "/", "a")));
    // This record comes near the text limit in three fields, so records of very different sizes
    // straddle the bulk reader's chunk edges.
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindRetrieveFile, "2.2.2.2", std::string(200, 'u'),
                                               "/" + std::string(250, 'f'), std::string(267, 'd'))));
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindDisconnect, "3.3.3.3", "", "", "")));
    const std::string block = ReadFile(log);
    std::string big;
    std::size_t records = 0;
    while (big.size() < (9u << 20)) {
        big += block;
        records += 3;
    }
    // Dropping the last byte of one more block cuts its third record, so only its first two are
    // read, and the last record read is the long-path one: "/" plus 250 bytes.
    WriteFile(log, big + block.substr(0, block.size() - 1));
    const auto read = ReadBothWays(log);
    ASSERT_EQ(read.size(), records + 2);
    EXPECT_EQ(read.back().path.size(), 251u);
}

// Each appender writes records whose texts name the writer and a sequence
// number, with lengths that vary so that an interleaving would break the
// framing or mix the texts.
AccessRecord Stamped(int writer, int seq) {
    // The tag appears in both the user and the detail, and the path and detail padding vary with
    // seq, from 0 to 199 and from 0 to 249 bytes.
    const std::string tag = std::to_string(writer) + ":" + std::to_string(seq);
    return Record(kKindRetrieveFile, "w" + std::to_string(writer), tag, "/" + std::string(seq % 200, 'a'),
                  tag + std::string((seq * 7) % 250, 'b'));
}

// The host "w<n>" names the writer, and each writer's records are checked in turn against its
// expected sequence, so a reordering within a writer, a lost record or a mixed text fails.
void ExpectWholeRecords(const std::string& log, int writers, int perWriter) {
    const auto read = ReadBothWays(log);
    ASSERT_EQ(read.size(), static_cast<std::size_t>(writers * perWriter));
    std::vector<int> next(static_cast<std::size_t>(writers), 0);
    for (const auto& r : read) {
        const int writer = std::stoi(r.host.substr(1));
        ASSERT_GE(writer, 0);
        ASSERT_LT(writer, writers);
        // Appends of one writer stay in its order.
        const AccessRecord expected = Stamped(writer, next[static_cast<std::size_t>(writer)]++);
        ExpectSame(r, expected);
    }
}

TEST(AccessLog, ThreadsAppendingNeverInterleave) {
    ScratchFolder dir;
    const std::string log = dir.File("a.log");
    constexpr int kWriters = 4;
    constexpr int kEach = 300;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) AppendAccessRecord(log, Stamped(w, i));
        });
    for (auto& t : threads) t.join();
    ExpectWholeRecords(log, kWriters, kEach);
}

TEST(AccessLog, ProcessesAppendingNeverInterleave) {
    ScratchFolder dir;
    const std::string log = dir.File("a.log");
    constexpr int kWriters = 3;
    constexpr int kEach = 300;
    std::vector<pid_t> children;
    for (int w = 1; w < kWriters; ++w) {
        // The children take writers 1 and 2 and leave through _exit, so no test-framework teardown
        // runs in them; the parent writes as writer 0.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i) AppendAccessRecord(log, Stamped(w, i));
            _exit(0);
        }
        children.push_back(pid);
    }
    for (int i = 0; i < kEach; ++i) AppendAccessRecord(log, Stamped(0, i));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t pid : children) {
        int status = 0;
        pid_t done = 0;
        // One 60-second deadline covers all children; a child still running then is killed and
        // reaped, so the test fails instead of hanging.
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) kill(pid, SIGKILL), waitpid(pid, &status, 0);
        ASSERT_EQ(done, pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ExpectWholeRecords(log, kWriters, kEach);
}

// A disk that fills half-way through a record: the half that went out is
// taken back, so the records before stay whole and the next append starts
// on a record boundary. The file size limit (set in a child process, so it
// binds nothing else) cuts the write the way a full disk would.
TEST(AccessLog, AppendCutShortLeavesNoHalfRecord) {
    ScratchFolder dir;
    const std::string log = dir.File("a.log");
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindLogin, "10.0.0.1", "anna", "/", "anna")));
    const std::string before = ReadFile(log);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // SIGXFSZ would otherwise end the child when the limit is hit; with the signal ignored,
        // the write is cut short instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // A limit 20 bytes past the current size lets part of the next record out, but not all of
        // it.
        const rlimit limit{static_cast<rlim_t>(before.size() + 20), static_cast<rlim_t>(before.size() + 20)};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool appended = AppendAccessRecord(log, Record(kKindRetrieveFile, "10.0.0.1", "anna", "/a", "/x/a"));
        // Exit status 0 means the append reported failure, which is what the parent expects.
        _exit(appended ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the cut append must report failure";
    // The file must be back to its earlier bytes, and the next append must start on a record
    // boundary.
    EXPECT_EQ(ReadFile(log), before);
    ASSERT_TRUE(AppendAccessRecord(log, Record(kKindDisconnect, "10.0.0.1", "", "", "")));
    const auto records = ReadAllOneByOne(log);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, kKindDisconnect);
}

TEST(AccessLog, UnwritableLogDropsTheRecord) {
    ScratchFolder dir;
    // A folder that does not exist makes the append fail, and the append reports false.
    EXPECT_FALSE(AppendAccessRecord(dir.File("no/such/folder/a.log"), Record(kKindLogin, "h", "", "", "")));
}

// Every sample log: the records before the first cut or damaged one, read
// the same by both readers.
TEST(AccessLog, SampleFilesYieldTheRecordsBeforeTheDamage) {
    struct Row {
        std::string file;
        std::vector<std::int32_t> kinds;  // of the records read, in order
    };
    const std::vector<Row> rows = {
        {"good.log", {kKindLogin, kKindRetrieveFile, kKindDisconnect, kKindShareDeleted}},
        {"empty.log", {}},
        {"last_record_cut.log", {kKindLogin, kKindRetrieveFile, kKindDisconnect}},
        {"cut_after_kind.log", {kKindLogin}},
        {"length_zero.log", {kKindLogin}},
        {"length_huge.log", {kKindLogin}},
        {"text_over_bound.log", {kKindLogin}},
        {"paths_with_trailing_separator.log", {kKindListDirectory, kKindListDirectory, kKindChangeDirectory}},
        {"garbage.log", {}},
    };
    // The rows must name exactly the sample files present, so a new sample without a row fails the
    // test.
    EXPECT_EQ(corvane::testing::RowNames(rows), corvane::testing::SampleNames("log"));
    const std::string folder = corvane::testing::SampleFolder("log");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        std::vector<std::int32_t> kinds;
        for (const AccessRecord& r : ReadBothWays(folder + "/" + row.file)) kinds.push_back(r.kind);
        EXPECT_EQ(kinds, row.kinds);
    }

    const auto good = ReadBothWays(folder + "/good.log");
    ASSERT_EQ(good.size(), 4u);
    // The second record of good.log is checked field by field, its time included.
    ExpectSame(good[1], {platform::SystemTime{2024, 3, 5, 15, 13, 45, 2, 250}, kKindRetrieveFile, "192.168.0.7", "Пётр",
                         "/Музыка/песня.mp3", "/home/p/Музыка/песня.mp3"});
    const auto paths = ReadBothWays(folder + "/paths_with_trailing_separator.log");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].path, "/Music");
    // Only the path loses its trailing separator; the detail keeps it.
    EXPECT_EQ(paths[0].detail, "/srv/Music/");
    EXPECT_EQ(paths[1].path, "/a");
    EXPECT_EQ(paths[2].path, "/");
}

}  // namespace
}  // namespace corvane::records

// The virtual folder tree: entering shares, the root and share listings,
// hidden entries, sizes beyond 2 GiB, and what each leaves in the log.

#include <algorithm>
#include <regex>
#include <sstream>

#include "session_fixture.h"

namespace corvane::session::testing {
namespace {

using Folders = SessionTest;

// True when part occurs anywhere in text.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Folders, ChangeDirectoryEntersSharesWithoutCaseAndRefusesTheRest) {
    // Each case opens its own connection and logs in before CWD and PWD, so a refused CWD leaves
    // PWD at "/". Share names match without regard to case, PWD keeps the client's spelling, and a
    // trailing slash is dropped.
    struct Case {
        const char* argument;
        const char* reply;  // whole reply line
        const char* pwd;
    } cases[] = {
        {"/PUB", "250 CWD Command successful.", "/PUB"},
        {"/pub/", "250 CWD Command successful.", "/pub"},
        {"/Pub/sub", "250 CWD Command successful.", "/Pub/sub"},
        {"/Ghost", "250 CWD Command successful.", "/Ghost"},  // invisible, reachable by name
        {"/Publish", "550 Directory not exists!", "/"},
        {"/Off", "550 Directory not exists!", "/"},  // disabled
        {"/Pub/missing", "550 Directory not exists!", "/"},
        {"/Pub/a.txt", "550 Directory not exists!", "/"},             // a file is no folder
        {"/Pub/../Ghost", "250 CWD Command successful.", "/Ghost"},   // ".." goes up one level
        {"/Pub/escape", "550 Directory not exists!", "/"},            // link out of the share
        {"/Pub/inner", "250 CWD Command successful.", "/Pub/inner"},  // link inside the share
    };
    std::string steps;
    for (const Case& c : cases)
        steps += std::string("connect\nlogin anonymous x\nraw CWD ") + c.argument + "\nraw PWD\n";
    const auto results = Ftp(steps);
    // Four replies per case: connect, login, CWD and PWD.
    ASSERT_EQ(results.size(), 4 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(results[4 * i + 2], cases[i].reply) << cases[i].argument;
        EXPECT_EQ(results[4 * i + 3], std::string("257 \"") + cases[i].pwd + "\" is working directory.")
            << cases[i].argument;
    }
    // Every CWD is logged, refused ones included. A successful one carries the local folder as its
    // detail; the fifth case, "/Publish", records "/" with "NOT EXISTS".
    const auto changes = LogOfKind(records::kKindChangeDirectory);
    ASSERT_EQ(changes.size(), std::size(cases));
    EXPECT_EQ(changes[0].path, "/PUB");
    EXPECT_EQ(changes[0].detail, (root_ / "pub").string());
    EXPECT_EQ(changes[4].path, "/");
    EXPECT_EQ(changes[4].detail, "NOT EXISTS");
}

TEST_F(Folders, UpAndBackGoOneLevel) {
    const auto results =
        Ftp("login anonymous x\nraw CWD /Pub/sub\nraw CDUP\nraw PWD\nraw CDUP\nraw PWD\nraw CDUP\nraw PWD\n"
            "raw CWD Pub/sub\nraw CWD ..\nraw PWD\n");
    // CDUP answers 250 with the new working folder; the replies to the two CWD commands near the
    // end go unchecked, only the PWD after "..".
    ASSERT_EQ(results.size(), 11u);
    EXPECT_EQ(results[2], "250 \"/Pub\" is working directory.");
    EXPECT_EQ(results[4], "250 \"/\" is working directory.");
    EXPECT_EQ(results[6], "250 \"/\" is working directory.");  // "/" has no parent
    EXPECT_EQ(results[10], "257 \"/Pub\" is working directory.");
    // The single last-connection entry holds the session's final working folder.
    const auto last = records::lastConnections.Snapshot();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].folder, "/Pub");
}

TEST_F(Folders, RootListsVisibleSharesOnly) {
    // Anonymous sees only Pub at the root; Ghost is invisible and Off disabled.
    const std::string names = Curl("-l " + Url("anonymous", "x", "/"));
    EXPECT_EQ(names, "Pub\n");
    const std::string alice = Curl(Url("alice", "Secret", "/"));
    const auto lines = Lines(alice);
    // Alice's three shares each get one line, with the rights shown as mode bits: full access as
    // rwx, the read-only Pub as r-x.
    ASSERT_EQ(lines.size(), 3u) << alice;
    EXPECT_TRUE(Contains(lines[0], "drwxrwxrwx") && Contains(lines[0], " Up")) << lines[0];
    EXPECT_TRUE(Contains(lines[1], "dr-xr-xr-x") && Contains(lines[1], " Pub")) << lines[1];
    // One list record per curl; the root has no local folder, so both its path and its detail are
    // "/".
    const auto lists = LogOfKind(records::kKindListDirectory);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].path, "/");
    EXPECT_EQ(lists[0].detail, "/");
}

TEST_F(Folders, ShareListingHidesDotEntriesUnlessAskedAndSkipsLinksOut) {
    // Pub also holds ".hidden" and two links leading out, "escape" and "leak.txt"; a plain listing
    // shows only the three other entries.
    const std::string plain = Curl("-l " + Url("anonymous", "x", "/Pub/"));
    EXPECT_EQ(Lines(plain).size(), 3u) << plain;  // a.txt, sub, inner
    for (const char* name : {"a.txt\n", "sub\n", "inner\n"}) EXPECT_TRUE(Contains(plain, name)) << name;
    for (const char* name : {".hidden", "escape", "leak.txt"}) EXPECT_FALSE(Contains(plain, name)) << name;

    ChangeSettings([](config::Settings& s) { s.showHiddenFiles = 1; });
    // showHiddenFiles set to 1 brings dot entries back; links leading out stay hidden regardless.
    EXPECT_TRUE(Contains(Curl("-l " + Url("anonymous", "x", "/Pub/")), ".hidden"));

    const std::string invisible = Curl("-l " + Url("anonymous", "x", "/Ghost/"));
    // The invisible Ghost can be listed by name, while the disabled Off lists as empty.
    EXPECT_EQ(invisible, "g.txt\n");
    EXPECT_EQ(Curl("-l " + Url("anonymous", "x", "/Off/")), "");

    const auto lists = LogOfKind(records::kKindListDirectory);
    ASSERT_GE(lists.size(), 1u);
    EXPECT_EQ(lists[0].path, "/Pub");
    // The first record is the Pub listing, with its local folder as the detail.
    EXPECT_EQ(lists[0].detail, (root_ / "pub").string());
}

TEST_F(Folders, ListOptionsAndRelativePaths) {
    // Arguments such as "-la" and "-al" are read as listing options, not names: at the root they
    // list the shares, and in /Pub "nlst -al" and "nlst -la" give the same names.
    const auto results = Ftp("login anonymous x\nlist -la\nraw CWD /Pub\nnlst -al\nnlst sub\nnlst -la\n");
    ASSERT_EQ(results.size(), 6u);
    EXPECT_TRUE(Contains(results[1], " Pub")) << results[1];
    EXPECT_TRUE(Contains(results[3], "a.txt")) << results[3];
    EXPECT_EQ(results[4], "b.txt");
    EXPECT_EQ(results[3], results[5]);
}

TEST_F(Folders, SizesBeyondTwoGigabytesAreExact) {
    // 5000000123 is above both 2^31 and 2^32, so any 32-bit size would be cut short.
    const std::int64_t big = 5'000'000'123LL;  // sparse: no disk space used
    { std::ofstream(root_ / "pub/big.bin").put('x'); }
    // The braces close the stream first, so the one-byte file exists before resize_file grows it
    // without writing data.
    fs::resize_file(root_ / "pub/big.bin", static_cast<std::uintmax_t>(big));
    const auto results =
        Ftp("login anonymous x\nraw SIZE /Pub/big.bin\nraw SIZE /Pub/sub\nraw SIZE /Pub/none\n"
            "raw SIZE /Pub/leak.txt\nraw CWD /Pub\nlist\n");
    ASSERT_EQ(results.size(), 7u);
    // SIZE and LIST both print the exact 64-bit size; a folder, a missing name and a link leading
    // out all get 550.
    EXPECT_EQ(results[1], "213 5000000123");
    EXPECT_EQ(results[2].substr(0, 3), "550");  // a folder has no size
    EXPECT_EQ(results[3].substr(0, 3), "550");
    EXPECT_EQ(results[4].substr(0, 3), "550");  // a link out of the share
    EXPECT_TRUE(Contains(results[6], " 5000000123 ")) << results[6];
}

TEST_F(Folders, MissingShareFoldersAreDroppedWhenAsked) {
    // With Other's local folder gone, the share is still listed until dropMissingShares is set.
    fs::remove_all(root_ / "other");
    EXPECT_TRUE(Contains(Curl("-l " + Url("alice", "Secret", "/")), "Other"));
    ChangeSettings([](config::Settings& s) { s.dropMissingShares = 1; });
    // Once the setting is on, the share leaves both the listing and alice's stored account, which
    // is left with two shares.
    EXPECT_EQ(Curl("-l " + Url("alice", "Secret", "/")), "Up\nPub\n");
    const auto alice = accounts::Accounts().SnapshotOf("alice");
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->shares.size(), 2u);
}

// The entries of one "mlsd" result, sorted (the folder's order is the disk's).
std::vector<std::string> SortedEntries(const std::string& result) {
    // The test client's mlsd output joins the entries with '|', so they are split on it and sorted
    // to get a stable order.
    std::vector<std::string> entries;
    std::istringstream in(result);
    for (std::string entry; std::getline(in, entry, '|');) entries.push_back(entry);
    std::sort(entries.begin(), entries.end());
    return entries;
}

using Entries = std::vector<std::string>;

TEST_F(Folders, MachineListingsFollowTheShareRightsAndTheListingRules) {
    // Each mlsd entry reads as name, type, size ("-" for a folder) and rights letters: Up and
    // Other get "elcm", the read-only Pub only "el", and a file in Up gets "radfw".
    const auto alice =
        Ftp("login alice Secret\nmlsd /\nmlsd /Pub\nmlsd /Up\nraw MLST /Up/old.txt\nraw MLST /Up\n"
            "raw MLST /Pub/nothing\nraw SYST\n");
    ASSERT_EQ(alice.size(), 8u);
    EXPECT_EQ(alice[1], "Up dir - elcm|Pub dir - el|Other dir - elcm");
    // Hidden entries and links leading out are left out, as in LIST.
    EXPECT_EQ(SortedEntries(alice[2]), (Entries{"a.txt file 5 r", "inner dir - el", "sub dir - el"}));
    EXPECT_EQ(alice[3], "old.txt file 3 radfw");
    // MLST answers on several lines, shown here joined with "\n"; its facts carry the size, the
    // modify time, the rights and a unique id of two hex numbers joined by "g".
    EXPECT_TRUE(alice[4].starts_with("250-Listing /Up/old.txt\\n type=file;size=3;modify=")) << alice[4];
    EXPECT_TRUE(
        std::regex_search(alice[4], std::regex(";perm=radfw;unique=[0-9a-f]+g[0-9a-f]+; /Up/old.txt\\\\n250 End$")))
        << alice[4];
    // The share's own folder cannot be deleted or renamed.
    EXPECT_TRUE(Contains(alice[5], ";perm=elcm;")) << alice[5];
    // MLST of a missing name gives 550, and SYST reports a UNIX type.
    EXPECT_EQ(alice[6], "550 No such file or folder.");
    EXPECT_EQ(alice[7], "215 UNIX Type: L8");

    // For anonymous only Pub is listed at the root; Ghost is reached by name, the disabled Off
    // counts as missing, and mlsd on a file is refused with 501.
    const auto anonymous = Ftp("login anonymous x\nmlsd /\nmlsd /Ghost\nraw MLST /Off\nmlsd /Pub/a.txt\n");
    ASSERT_EQ(anonymous.size(), 5u);
    EXPECT_EQ(anonymous[1], "Pub dir - el");    // invisible and disabled shares are not listed
    EXPECT_EQ(anonymous[2], "g.txt file 5 r");  // but an invisible one is reachable by name
    EXPECT_EQ(anonymous[3], "550 No such file or folder.");
    EXPECT_EQ(anonymous[4], "501 Not a folder.");
}

TEST_F(Folders, ListingAFileOrNothingAndStatusOnTheControlConnection) {
    // LIST of a file gives its single line; NLST and LIST of missing names give 550. "CWD ." stays
    // put, "Pub/./sub/.." resolves to /Pub, and "list -l ." then lists its three entries.
    const auto results =
        Ftp("login anonymous x\nlist /Pub/a.txt\nnlst /Pub/nothing\nlist /Nowhere\nraw CWD .\nraw CWD "
            "Pub/./sub/..\nlist -l .\n"
            "raw STAT /Pub/a.txt\nraw STAT -la /Pub/nothing\n");
    ASSERT_EQ(results.size(), 9u);
    // Files in the read-only Pub show as r-x for everyone, with owner and group root.
    EXPECT_TRUE(results[1].starts_with("-r-xr-xr-x   1     root     root        5 ")) << results[1];
    EXPECT_TRUE(results[1].ends_with(" a.txt")) << results[1];
    EXPECT_EQ(results[2], "550 No such file or folder.");
    EXPECT_EQ(results[3], "550 No such file or folder.");
    EXPECT_EQ(results[4], "250 CWD Command successful.");
    EXPECT_EQ(results[5], "250 CWD Command successful.");
    EXPECT_EQ(std::count(results[6].begin(), results[6].end(), '|'), 2) << results[6];  // a.txt, sub, inner
    // STAT on the control connection wraps the same line LIST gave between a 213- head and a 213
    // end.
    EXPECT_EQ(results[7], "213-Status of \"/Pub/a.txt\":\\n" + results[1] + "\\n213 End of status.");
    EXPECT_EQ(results[8], "550 No such file or folder.");
    // No reply, listings included, may reveal where the shares lie on disk.
    for (const auto& result : results) EXPECT_FALSE(Contains(result, root_.string())) << result;
}

TEST_F(Folders, ModificationTimesInUtcAndSetOnlyWithFullAccess) {
    using namespace std::chrono;
    // Both helpers convert between the file clock and system time, to seconds, so times can be set
    // and compared as UTC calendar values.
    const auto setTime = [](const fs::path& file, sys_seconds time) {
        fs::last_write_time(file, fs::file_time_type::clock::from_sys(time));
    };
    const auto timeOf = [](const fs::path& file) {
        return floor<seconds>(fs::file_time_type::clock::to_sys(fs::last_write_time(file)));
    };
    // 2019-03-05 23:30:00 UTC must come back from MDTM as "20190305233000", which shows that
    // replies are in UTC.
    const sys_seconds known = sys_days{year{2019} / 3 / 5} + hours{23} + minutes{30};
    setTime(root_ / "up/old.txt", known);
    const sys_seconds outside = timeOf(root_ / "outside/secret.txt");
    const auto results =
        Ftp("login alice Secret\nraw MDTM /Up/old.txt\nraw MFMT 20200102030405 /Up/old.txt\nraw MDTM /Up/old.txt\n"
            "raw SITE UTIME 20000101000000 Up/old.txt\nraw MFMT 20200102030405 /Pub/a.txt\n"
            "raw MFMT 20200102030405 /Up/outfile\nraw SITE UTIME 20200102030405 /Up/out/secret.txt\n"
            "raw MFMT 20200102030405 /Up\n");
    ASSERT_EQ(results.size(), 9u);
    EXPECT_EQ(results[1], "213 20190305233000");
    EXPECT_EQ(results[2], "213 Modify=20200102030405; /Up/old.txt");
    EXPECT_EQ(results[3], "213 20200102030405");
    EXPECT_EQ(results[4], "200 Modification time set.");
    EXPECT_EQ(results[5], "550 Permission denied.");  // a read-only share
    EXPECT_EQ(results[6].substr(0, 4), "550 ");       // links leading out of the share
    EXPECT_EQ(results[7].substr(0, 4), "550 ");
    EXPECT_EQ(results[8], "550 Is a folder.");
    EXPECT_EQ(timeOf(root_ / "up/old.txt"), sys_days{year{2000} / 1 / 1});
    // The file behind the refused links keeps its time.
    EXPECT_EQ(timeOf(root_ / "outside/secret.txt"), outside);
    // Each change of the time is recorded as a change of the file.
    const auto changes = LogOfKind(records::kKindStoreFile);
    // Two records, one for MFMT and one for SITE UTIME; the refused attempts add none.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].path, "/Up/old.txt");
    EXPECT_EQ(changes[1].path, "/Up/old.txt");
    EXPECT_EQ(changes[1].detail, (root_ / "up/old.txt").string());
}

}  // namespace
}  // namespace corvane::session::testing

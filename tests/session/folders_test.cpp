// The virtual folder tree: entering shares, the root and share listings,
// hidden entries, sizes beyond 2 GiB, and what each leaves in the log.

#include "session_fixture.h"

namespace corvane::session::testing {
namespace {

using Folders = SessionTest;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Folders, ChangeDirectoryEntersSharesWithoutCaseAndRefusesTheRest) {
    struct Case {
        const char* argument;
        const char* reply;  // whole reply line
        const char* pwd;
    } cases[] = {
        {"/PUB", "250 CWD Command successful.", "/PUB"},
        {"/pub/", "250 CWD Command successful.", "/pub"},
        {"/Pub/sub", "250 CWD Command successful.", "/Pub/sub"},
        {"/Ghost", "250 CWD Command successful.", "/Ghost"},  // invisible, reachable by name
        {"/Publish", "501 Directory not exists!", "/"},
        {"/Off", "501 Directory not exists!", "/"},  // disabled
        {"/Pub/missing", "501 Directory not exists!", "/"},
        {"/Pub/a.txt", "501 Directory not exists!", "/"},             // a file is no folder
        {"/Pub/../Ghost", "501 Directory not exists!", "/"},          // absolute, not cleaned: refused
        {"/Pub/escape", "501 Directory not exists!", "/"},            // link out of the share
        {"/Pub/inner", "250 CWD Command successful.", "/Pub/inner"},  // link inside the share
    };
    std::string steps;
    for (const Case& c : cases)
        steps += std::string("connect\nlogin anonymous x\nraw CWD ") + c.argument + "\nraw PWD\n";
    const auto results = Ftp(steps);
    ASSERT_EQ(results.size(), 4 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(results[4 * i + 2], cases[i].reply) << cases[i].argument;
        EXPECT_EQ(results[4 * i + 3], std::string("257 \"") + cases[i].pwd + "\" is working directory.")
            << cases[i].argument;
    }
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
    ASSERT_EQ(results.size(), 11u);
    EXPECT_EQ(results[2], "212 \"/Pub\" is working directory.");
    EXPECT_EQ(results[4], "212 \"/\" is working directory.");
    EXPECT_EQ(results[6], "212 \"/\" is working directory.");  // "/" has no parent
    EXPECT_EQ(results[10], "257 \"/Pub\" is working directory.");
    const auto last = records::lastConnections.Snapshot();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].folder, "/Pub");
}

TEST_F(Folders, RootListsVisibleSharesOnly) {
    const std::string names = Curl("-l " + Url("anonymous", "x", "/"));
    EXPECT_EQ(names, "Pub\n");
    const std::string alice = Curl(Url("alice", "Secret", "/"));
    const auto lines = Lines(alice);
    ASSERT_EQ(lines.size(), 3u) << alice;
    EXPECT_TRUE(Contains(lines[0], "drwxrwxrwx") && Contains(lines[0], " Up")) << lines[0];
    EXPECT_TRUE(Contains(lines[1], "dr-xr-xr-x") && Contains(lines[1], " Pub")) << lines[1];
    const auto lists = LogOfKind(records::kKindListDirectory);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].path, "/");
    EXPECT_EQ(lists[0].detail, "/");
}

TEST_F(Folders, ShareListingHidesDotEntriesUnlessAskedAndSkipsLinksOut) {
    const std::string plain = Curl("-l " + Url("anonymous", "x", "/Pub/"));
    EXPECT_EQ(Lines(plain).size(), 3u) << plain;  // a.txt, sub, inner
    for (const char* name : {"a.txt\n", "sub\n", "inner\n"}) EXPECT_TRUE(Contains(plain, name)) << name;
    for (const char* name : {".hidden", "escape", "leak.txt"}) EXPECT_FALSE(Contains(plain, name)) << name;

    ChangeSettings([](config::Settings& s) { s.showHiddenFiles = 1; });
    EXPECT_TRUE(Contains(Curl("-l " + Url("anonymous", "x", "/Pub/")), ".hidden"));

    const std::string invisible = Curl("-l " + Url("anonymous", "x", "/Ghost/"));
    EXPECT_EQ(invisible, "g.txt\n");
    EXPECT_EQ(Curl("-l " + Url("anonymous", "x", "/Off/")), "");

    const auto lists = LogOfKind(records::kKindListDirectory);
    ASSERT_GE(lists.size(), 1u);
    EXPECT_EQ(lists[0].path, "/Pub");
    EXPECT_EQ(lists[0].detail, (root_ / "pub").string());
}

TEST_F(Folders, ListOptionsAndRelativePaths) {
    const auto results = Ftp("login anonymous x\nlist -la\nraw CWD /Pub\nnlst -al\nnlst sub\nnlst -la\n");
    ASSERT_EQ(results.size(), 6u);
    EXPECT_TRUE(Contains(results[1], " Pub")) << results[1];
    EXPECT_TRUE(Contains(results[3], "a.txt")) << results[3];
    EXPECT_EQ(results[4], "b.txt");
    EXPECT_EQ(results[3], results[5]);
}

TEST_F(Folders, SizesBeyondTwoGigabytesAreExact) {
    const std::int64_t big = 5'000'000'123LL;  // sparse: no disk space used
    { std::ofstream(root_ / "pub/big.bin").put('x'); }
    fs::resize_file(root_ / "pub/big.bin", static_cast<std::uintmax_t>(big));
    const auto results =
        Ftp("login anonymous x\nraw SIZE /Pub/big.bin\nraw SIZE /Pub/sub\nraw SIZE /Pub/none\n"
            "raw SIZE /Pub/leak.txt\nraw CWD /Pub\nlist\n");
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(results[1], "213 5000000123");
    EXPECT_EQ(results[2].substr(0, 3), "550");  // a folder has no size
    EXPECT_EQ(results[3].substr(0, 3), "550");
    EXPECT_EQ(results[4].substr(0, 3), "550");  // a link out of the share
    EXPECT_TRUE(Contains(results[6], " 5000000123 ")) << results[6];
}

TEST_F(Folders, MissingShareFoldersAreDroppedWhenAsked) {
    fs::remove_all(root_ / "other");
    EXPECT_TRUE(Contains(Curl("-l " + Url("alice", "Secret", "/")), "Other"));
    ChangeSettings([](config::Settings& s) { s.dropMissingShares = 1; });
    EXPECT_EQ(Curl("-l " + Url("alice", "Secret", "/")), "Up\nPub\n");
    const auto alice = accounts::Accounts().SnapshotOf("alice");
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->shares.size(), 2u);
}

}  // namespace
}  // namespace corvane::session::testing

/*
 * Tests for saving and loading single account files. They cover the exact bytes and permissions
 * written, a round trip through every field, and the names used when a file is missing or its
 * stored name is unusable. They also cover how damaged files are cut at their first bad part, the
 * limits on names, passwords and shares, and a folder of sample files. Tests that write work in a
 * ScratchDataFolder, and AccountFileName is expected to resolve into that folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "accounts/account_file.h"
#include "platform/files.h"
#include "support/sample_files.h"
#include "test_support.h"

using namespace corvane::accounts;
using namespace corvane::accounts::testing;
using corvane::platform::ReadWholeFile;
using corvane::platform::WriteFileAtomically;

namespace {

// Permission bits of the file, e.g. 0600 for owner read and write; a failed stat leaves the zeroed
// struct, so the result is 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

TEST(AccountFile, EmptyAnonymousAccountIsNineteenBytes) {
    ScratchDataFolder folder;
    Account account;
    account.userName = "anonymous";
    const std::string file = AccountFileName(account.userName);
    EXPECT_EQ(file, folder.File("anonymous.shr"));
    // SaveAccount returns the number of shares written, 0 here.
    ASSERT_EQ(SaveAccount(account, file), 0);
    const std::string expected("\x0A\0\0\0anonymous\0\x01\0\0\0\x5A", 19);
    EXPECT_EQ(ReadWholeFile(file).value(), expected);
    // The file is readable and writable by its owner only.
    EXPECT_EQ(ModeOf(file), 0600u);
}

TEST(AccountFile, RecordsAreWrittenByteExactInListOrder) {
    ScratchDataFolder folder;
    Account account;
    account.userName = "Bob";
    account.password = "Pw";
    // kSortNone keeps the shares in the order pushed, so the records must follow list order.
    account.shareSortKey = kSortNone;
    account.shares.push_back({3, {2024, 5, 1, 6, 7, 8, 9, 10}, "Music", "/srv/audio"});
    account.shares.push_back({-2, {2024, 5, 1, 6, 7, 9, 9, 10}, "b", "/"});
    ASSERT_EQ(SaveAccount(account, folder.File("Bob.shr")), 2);
    EXPECT_EQ(ReadWholeFile(folder.File("Bob.shr")).value(),
              Head("Bob", "Pw") + Record(3, "Music", "/srv/audio", 8) + Record(-2, "b", "/", 9));
}

TEST(AccountFile, RoundTripKeepsEveryField) {
    ScratchDataFolder folder;
    Account account;
    // A non-ASCII name and a password with a space, so the bytes must pass through unchanged.
    account.userName = "Пётр";
    account.password = "Secret Pass";
    account.shares.push_back({8, {2023, 12, 0, 31, 23, 59, 59, 999}, "Музыка", "/home/u/Музыка"});
    account.shares.push_back({7, {2024, 1, 1, 1, 0, 0, 0, 0}, "x", "/"});
    account.shares.push_back({0, {}, "", ""});
    const std::string file = AccountFileName(account.userName);
    ASSERT_EQ(SaveAccount(account, file), 3);

    Account loaded;
    // The stale share must not survive the load, and the file's stored name wins over the
    // "ignored" default.
    loaded.shares.push_back({1, {}, "stale", "/stale"});
    loaded.shareSortKey = kSortByPath;
    EXPECT_EQ(LoadAccount(loaded, file, "ignored"), 3);
    // Loading sorts by date, ascending; the all-zero time comes first.
    Account expected = account;
    // Trace: stored order is [December, January, zero]. Swapping 0 and 2 gives [zero, January,
    // December], then swapping 1 and 2 gives [zero, December, January], the ascending time order.
    std::swap(expected.shares[0], expected.shares[2]);
    std::swap(expected.shares[1], expected.shares[2]);
    EXPECT_EQ(loaded, expected);
}

TEST(AccountFile, ScrambleTwiceRestores) {
    std::string bytes("aB\0z", 4);
    // The length is passed explicitly, so the zero byte inside is scrambled like the others
    // instead of ending the text.
    ScramblePassword(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::string("\x3B\x18\x5A\x20", 4));
    // Scrambling is its own inverse: a second pass restores the plain bytes.
    ScramblePassword(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::string("aB\0z", 4));
}

TEST(AccountFile, MissingFileGivesEmptyAccountUnderDefaultName) {
    ScratchDataFolder folder;
    Account account;
    account.password = "old";
    account.shares.push_back({1, {}, "a", "/a"});
    // A missing file returns 0 and gives the default name, clearing the password and the shares
    // left in the account.
    EXPECT_EQ(LoadAccount(account, folder.File("nobody.shr"), "anonymous"), 0);
    EXPECT_EQ(account.userName, "anonymous");
    EXPECT_EQ(account.password, "");
    EXPECT_TRUE(account.shares.empty());
}

// Damaged and foreign files: the loader keeps what is whole and valid before
// the first bad part, and never reads outside its fields.
TEST(AccountFile, DamagedFilesKeepWhatIsWhole) {
    const std::string head = Head("carol", "pw");
    const std::string good = Record(1, "A", "/a", 1);
    std::string manyRecords = head;
    // 1030 records, six more than the 1024 the loader keeps.
    for (int i = 0; i < 1030; ++i) manyRecords += Record(1, "s" + std::to_string(i), "/p", 1);
    struct Case {
        const char* what;
        std::string bytes;
        std::string user;
        std::string password;
        std::size_t shares;
    };
    // Each row gives the bytes, then the user name, password and share count the loader must
    // yield. Where the name field is unusable, the name falls back to the file's own name, file,
    // not to the default passed in. A cut inside the password keeps the name and an empty
    // password. A bad record stops loading but keeps the records before it.
    const Case cases[] = {
        {"empty file", "", "file", "", 0},
        {"L1 zero", U32(0) + head.substr(4), "file", "", 0},
        {"L1 over the field", U32(129) + std::string(129, 'a') + head.substr(10) + good, "file", "", 0},
        {"L1 huge", U32(0xFFFFFFFFu) + head.substr(4), "file", "", 0},
        {"L1 beyond the file", U32(40) + "carol", "file", "", 0},
        {"cut inside L2", head.substr(0, 12), "carol", "", 0},
        {"L2 over the field", head.substr(0, 10) + U32(200) + std::string(200, 'x') + good, "carol", "", 0},
        {"zero inside the name field", U32(8) + std::string("ab\0cdef\0", 8) + head.substr(10) + good, "ab", "pw", 1},
        {"record cut in its flags", head + good + U32(1).substr(0, 3), "carol", "pw", 1},
        {"record cut in its time", head + good + Record(1, "B", "/b").substr(0, 10), "carol", "pw", 1},
        {"record cut in its path", head + good + Record(1, "B", "/bbb").substr(0, 24), "carol", "pw", 1},
        {"name of 260 bytes", head + good + Record(1, std::string(260, 'n'), "/b") + good, "carol", "pw", 1},
        {"path of 259 bytes is fine", head + Record(1, "B", "/" + std::string(258, 'p')), "carol", "pw", 1},
        {"more than 1024 records", manyRecords, "carol", "pw", 1024},
        {"unsafe stored name ../x", Head("../x", "pw") + good, "file", "pw", 1},
        {"unsafe stored name ..", Head("..", "pw") + good, "file", "pw", 1},
        {"unsafe stored name with a tab", Head("a\tb", "pw") + good, "file", "pw", 1},
        {"unsafe stored name a\\b", Head("a\\b", "pw") + good, "file", "pw", 1},
        {"unsafe stored name empty", Head("", "pw") + good, "file", "pw", 1},
    };
    ScratchDataFolder folder;
    const std::string file = folder.File("file.shr");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is overwritten for each case, and a fresh Account is loaded from it.
        ASSERT_TRUE(WriteFileAtomically(file, c.bytes));
        Account account;
        EXPECT_EQ(LoadAccount(account, file, "default"), static_cast<int>(c.shares));
        EXPECT_EQ(account.userName, c.user);
        EXPECT_EQ(account.password, c.password);
        EXPECT_EQ(account.shares.size(), c.shares);
        // Whatever the input, loaded names stay within their field limits.
        EXPECT_LE(account.userName.size(), kMaxUserText);
        for (const Share& s : account.shares) EXPECT_LE(s.name.size(), kMaxShareText);
    }
}

TEST(AccountFile, UnsafeOrOversizedAccountIsNotSaved) {
    ScratchDataFolder folder;
    const std::string file = folder.File("keep.shr");
    ASSERT_TRUE(WriteFileAtomically(file, "old"));
    // Empty and dot-only names, separators, an embedded zero byte, a line break and a 128-byte
    // name are all refused.
    const std::string names[] = {"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3), "a\nb", std::string(128, 'u')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Account account;
        account.userName = name;
        // An empty file name marks a refused user name; SaveAccount then returns -1.
        EXPECT_EQ(AccountFileName(name), "");
        EXPECT_EQ(SaveAccount(account, file), -1);
    }
    Account longPassword;
    longPassword.userName = "keep";
    longPassword.password = std::string(128, 'p');
    // A 128-byte password is refused the same way.
    EXPECT_EQ(SaveAccount(longPassword, file), -1);
    // Refused saves leave the existing file's content untouched.
    EXPECT_EQ(ReadWholeFile(file).value(), "old");

    // 127 bytes is the longest name accepted, and a name that merely starts with dots is allowed.
    EXPECT_NE(AccountFileName(std::string(127, 'u')), "");
    EXPECT_NE(AccountFileName("..x"), "");
}

TEST(AccountFile, UnstorableSharesAreLeftOutNotWrittenBroken) {
    ScratchDataFolder folder;
    Account account;
    account.userName = "dave";
    account.shareSortKey = kSortNone;
    account.shares.push_back({1, {}, "a", "/a"});
    // A 260-byte share name cannot be stored, so that share is dropped and the other two are
    // written.
    account.shares.push_back({1, {}, std::string(260, 'n'), "/n"});
    account.shares.push_back({1, {}, "c", "/c"});
    const std::string file = AccountFileName("dave");
    EXPECT_EQ(SaveAccount(account, file), 2);
    Account loaded;
    EXPECT_EQ(LoadAccount(loaded, file, "dave"), 2);
    // The share after the dropped one is whole and loads in its place.
    EXPECT_EQ(loaded.shares[1].name, "c");
}

TEST(AccountFile, RenamedFileIsLoadedUnderItsStoredName) {
    ScratchDataFolder folder;
    ASSERT_TRUE(WriteFileAtomically(folder.File("old.shr"), Head("erin", "x") + Record(1, "A", "/a")));
    Account account;
    // The stored name erin wins over both the file name and the default old.
    EXPECT_EQ(LoadAccount(account, folder.File("old.shr"), "old"), 1);
    EXPECT_EQ(account.userName, "erin");
    // A later save of this account targets erin.shr, not old.shr.
    EXPECT_EQ(AccountFileName(account.userName), folder.File("erin.shr"));
}

// Every sample account file: the user name (the file's own name where the
// stored one cannot serve), the password, and the shares that are whole
// before the first damaged one, sorted by the time they were added.
TEST(AccountFile, SampleFilesLoadWhatIsWhole) {
    const std::string folder = corvane::testing::SampleFolder("accounts");
    struct Row {
        std::string file;
        std::string user;
        std::string password;
        std::vector<std::string> shares;  // names, in list order
    };
    const std::vector<std::string> goodShares = {"Документы", "Music"};
    const std::vector<Row> rows = {
        {"good.shr", "alice", "Secret1", goodShares},
        {"anonymous_without_shares.shr", "anonymous", "", {}},
        {"empty.shr", "empty", "", {}},
        {"share_cut_short.shr", "alice", "Secret1", goodShares},
        {"user_length_lies.shr", "user_length_lies", "", {}},
        {"password_length_over_field.shr", "alice", "", {}},
        {"share_name_unterminated.shr", "alice", "pw", {"Music"}},
        {"stored_name_unsafe.shr", "stored_name_unsafe", "pw", {"Music"}},
        {"garbage.shr", "garbage", "", {}},
    };
    // Every sample file must have a row and every row a sample file, so a new sample cannot go
    // untested.
    EXPECT_EQ(corvane::testing::RowNames(rows), corvane::testing::SampleNames("accounts"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        Account account;
        // The fallback name appears in no row: each user name comes from the stored name or from
        // the file's own name.
        EXPECT_EQ(LoadAccount(account, folder + "/" + row.file, "fallback"), static_cast<int>(row.shares.size()));
        EXPECT_EQ(account.userName, row.user);
        EXPECT_EQ(account.password, row.password);
        std::vector<std::string> names;
        for (const Share& s : account.shares) names.push_back(s.name);
        EXPECT_EQ(names, row.shares);
    }

    Account good;
    LoadAccount(good, folder + "/good.shr", "fallback");
    ASSERT_EQ(good.shares.size(), 2u);
    EXPECT_EQ(good.shares[1].flags, kShareRead | kShareFull);
    EXPECT_EQ(good.shares[1].path, "/srv/music");
    EXPECT_EQ(good.shares[1].added, (corvane::platform::SystemTime{2024, 5, 1, 6, 7, 30, 9, 10}));
    // Saved again, the good file comes back byte for byte once its shares
    // are in the order they were stored.
    std::swap(good.shares[0], good.shares[1]);
    // Comparing the encoded bytes with the unchanged sample shows that load and save agree on
    // every field.
    EXPECT_EQ(EncodeAccount(good).value(), ReadWholeFile(folder + "/good.shr").value());
}

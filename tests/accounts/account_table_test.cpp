/*
 * Tests for the table of all accounts. They cover loading anonymous and then the other account
 * files, which files are skipped and under which names the rest load, and adding and deleting
 * accounts along with their files. They also cover editing, saving and reloading with the sort
 * state kept, and concurrent reads while the main thread edits. Each test runs in a
 * ScratchDataFolder, and LoadAnonymous is called first, so anonymous sits at index 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "accounts/account_file.h"
#include "accounts/account_table.h"
#include "accounts/share_paths.h"
#include "platform/files.h"
#include "test_support.h"

using namespace corvane::accounts;
using namespace corvane::accounts::testing;
using corvane::platform::FileExists;
using corvane::platform::ReadWholeFile;
using corvane::platform::WriteFileAtomically;

TEST(AccountTable, FirstStartGivesOnlyAnonymousAndSavesNineteenBytes) {
    ScratchDataFolder folder;
    AccountTable table;
    // Without files both loads return 0; anonymous exists anyway, with an empty password.
    EXPECT_EQ(table.LoadAnonymous(), 0);
    EXPECT_EQ(table.LoadOtherAccounts(), 0);
    EXPECT_EQ(table.UserNames(), std::vector<std::string>{"anonymous"});
    EXPECT_EQ(table.CurrentAccount(), 0);
    EXPECT_EQ(table.SnapshotAt(0)->password, "");
    // SaveAll returns the number of accounts written, here the single 19-byte anonymous file.
    EXPECT_EQ(table.SaveAll(), 1);
    EXPECT_EQ(ReadWholeFile(folder.File("anonymous.shr"))->size(), 19u);
}

TEST(AccountTable, LoadsOtherFilesSkippingAnonymousAndTakenNames) {
    ScratchDataFolder folder;
    ASSERT_TRUE(WriteFileAtomically(folder.File("anonymous.shr"), Head("anonymous", "") + Record(1, "Pub", "/pub")));
    // ANONYMOUS.shr and sneaky.shr hold names equal to anonymous apart from case and must be
    // skipped. old.shr loads as its stored name carol, evil.shr loads under its file name because
    // its stored name is unsafe, and notes.txt is not taken as an account.
    ASSERT_TRUE(WriteFileAtomically(folder.File("ANONYMOUS.shr"), Head("ANONYMOUS", "")));
    ASSERT_TRUE(WriteFileAtomically(folder.File("bob.shr"), Head("bob", "b") + Record(3, "Home", "/home/bob")));
    ASSERT_TRUE(WriteFileAtomically(folder.File("sneaky.shr"), Head("Anonymous", "x") + Record(3, "All", "/")));
    ASSERT_TRUE(WriteFileAtomically(folder.File("old.shr"), Head("carol", "c")));
    ASSERT_TRUE(WriteFileAtomically(folder.File("evil.shr"), Head("../../x", "e")));
    ASSERT_TRUE(WriteFileAtomically(folder.File("notes.txt"), "not an account"));

    AccountTable table;
    EXPECT_EQ(table.LoadAnonymous(), 1);
    // LoadOtherAccounts counts accounts, not shares: bob, carol and evil.
    EXPECT_EQ(table.LoadOtherAccounts(), 3);
    std::vector<std::string> names = table.UserNames();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "anonymous");
    // Only anonymous has a fixed place; the order of the others is not checked.
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"anonymous", "bob", "carol", "evil"}));
    EXPECT_EQ(table.SnapshotOf("ANONYMOUS")->shares.at(0).name, "Pub");
    // Lookups ignore case.
    EXPECT_EQ(table.FindAccount("BOB"), table.FindAccount("bob"));
    EXPECT_EQ(table.FindAccount("nobody"), -1);

    // Saving writes every account under its own name and leaves the other
    // files, including the one the skipped account came from, alone.
    EXPECT_EQ(table.SaveAll(), 4);
    // carol is saved as a new file under her own name.
    EXPECT_TRUE(FileExists(folder.File("carol.shr")));
    EXPECT_TRUE(FileExists(folder.File("old.shr")));
    EXPECT_EQ(ReadWholeFile(folder.File("anonymous.shr")).value(), Head("anonymous", "") + Record(1, "Pub", "/pub"));
    EXPECT_EQ(ReadWholeFile(folder.File("sneaky.shr")).value(), Head("Anonymous", "x") + Record(3, "All", "/"));
}

TEST(AccountTable, AddAndDeleteAccounts) {
    ScratchDataFolder folder;
    AccountTable table;
    table.LoadAnonymous();
    // ANONYMOUS is refused as taken, ignoring case, and 128 bytes is too long.
    const std::string bad[] = {"", "..", "a/b", "ANONYMOUS", std::string(128, 'u')};
    for (const std::string& name : bad) {
        EXPECT_EQ(table.AddAccount(name, "pw"), -1) << name;
    }
    EXPECT_EQ(table.AddAccount("bob", std::string(128, 'p')), -1);
    EXPECT_EQ(table.Count(), 1);

    // AddAccount returns the new account's index and writes its file at once.
    EXPECT_EQ(table.AddAccount("bob", "Pw"), 1);
    EXPECT_EQ(table.AddAccount("carol", "c"), 2);
    EXPECT_EQ(table.AddAccount("Bob", "x"), -1);
    // The newest account becomes the current one.
    EXPECT_EQ(table.CurrentAccount(), 2);
    EXPECT_EQ(ReadWholeFile(folder.File("bob.shr")).value(), Head("bob", "Pw"));

    // Index 0, anonymous, cannot be deleted, and neither can an index past the end.
    EXPECT_FALSE(table.DeleteAccount(0));
    EXPECT_FALSE(table.DeleteAccount(3));
    EXPECT_TRUE(table.DeleteAccount(2));
    // Deleting an account removes its file.
    EXPECT_FALSE(FileExists(folder.File("carol.shr")));
    EXPECT_EQ(table.CurrentAccount(), 0);  // the deleted account was the last one

    table.SetCurrentAccount(1);
    EXPECT_TRUE(table.DeleteAccount(1));
    EXPECT_EQ(table.UserNames(), std::vector<std::string>{"anonymous"});
    EXPECT_EQ(table.CurrentAccount(), 0);
}

TEST(AccountTable, EditSavesAndReloadKeepsSortState) {
    ScratchDataFolder folder;
    AccountTable table;
    table.LoadAnonymous();
    // With two arguments EditAccount saves the edited account, as the following load from the file
    // shows.
    ASSERT_TRUE(table.EditAccount(0, [](Account& a) {
        AddShare(a, "b", "/b", kShareRead);
        AddShare(a, "a", "/a", kShareRead);
    }));
    Account saved;
    EXPECT_EQ(LoadAccount(saved, folder.File("anonymous.shr"), "anonymous"), 2);
    ASSERT_TRUE(table.EditAccount(
        0,
        [](Account& a) {
            a.shareSortKey = kSortByName;
            a.shareSortDescending = 1;
            SortShares(a);
        },
        false));
    // An index out of range returns false without running the edit.
    EXPECT_FALSE(table.EditAccount(5, [](Account&) { FAIL(); }));

    // Another instance adds a share to the file and asks for a reload.
    ASSERT_TRUE(WriteFileAtomically(folder.File("anonymous.shr"), Head("anonymous", "") + Record(1, "a", "/a") +
                                                                      Record(1, "c", "/c") + Record(1, "b", "/b")));
    // The reload takes the file's three shares but keeps the table's sort key and descending flag,
    // so they come back as c, b, a.
    EXPECT_EQ(table.ReloadAnonymous(), 3);
    const Account reloaded = *table.SnapshotAt(0);
    EXPECT_EQ(reloaded.shareSortKey, kSortByName);
    EXPECT_EQ(reloaded.shareSortDescending, 1);
    EXPECT_EQ(reloaded.shares[0].name, "c");
    EXPECT_EQ(reloaded.shares[2].name, "a");
}

// Session threads map paths while the main thread edits the same account;
// every read sees a whole account, never a half-changed one.
TEST(AccountTable, ReadersSeeWholeAccountsWhileMainThreadEdits) {
    ScratchDataFolder folder;
    AccountTable table;
    table.LoadAnonymous();
    std::atomic<bool> stop{false};
    std::atomic<int> mapped{0};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    // Each of the two readers uses both the callback read and the snapshot, the snapshot with the
    // name in other case.
    for (int t = 0; t < 2; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                table.ReadAccount("anonymous", [&](const Account& a) {
                    std::string path = "/Music/a.mp3";
                    const int i = FindShareByFolder(a, path);
                    if (i >= 0 && LocalPathOf(a, path, i) == "/srv/audio/a.mp3") ++mapped;
                    // Each edit adds or removes two shares, so an odd count means a reader saw an
                    // edit half done.
                    if (a.shares.size() % 2 != 0) ++torn;  // shares come and go in pairs
                });
                if (auto copy = table.SnapshotOf("ANONYMOUS"); copy && copy->shares.size() % 2 != 0) ++torn;
            }
        });
    }
    // 2000 rounds of paired adds and clears give the readers many edits to run into.
    for (int i = 0; i < 2000; ++i) {
        table.EditAccount(
            0,
            [](Account& a) {
                AddShare(a, "Music", "/srv/audio", kShareRead);
                AddShare(a, "Other", "/srv/other", kShareRead);
            },
            false);
        table.EditAccount(
            0, [](Account& a) { a.shares.clear(); }, false);
    }
    // The readers are stopped and joined before the count is checked; mapped only exercises the
    // path mapping and is never checked.
    stop = true;
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(torn.load(), 0);
}

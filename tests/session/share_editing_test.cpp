/*
 * Tests adding and deleting shares through the session layer against a scratch data folder. The
 * fixture loads the anonymous account into its own AccountTable. Each test calls
 * AddShareFromEditor or DeleteShareFromPage. It then compares three things: the account in memory,
 * the account file read back from disk, and the access log. SetUp points the platform data folder
 * at the scratch folder before loading the account. Refused edits are checked to leave all three
 * unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "accounts/account_file.h"
#include "accounts/account_table.h"
#include "platform/data_folder.h"
#include "records/access_log.h"
#include "session/share_editing.h"
#include "support/access_log_reader.h"
#include "support/scratch_folder.h"

using namespace corvane;
using session::ShareEditResult;

namespace {

// Wraps the shared support reader, so each test reads the whole access log back as records.
std::vector<records::AccessRecord> ReadLog(const std::string& path) { return corvane::testing::ReadAccessLog(path); }

// A data folder with the anonymous account loaded into a table of its own,
// and a few real folders to share beside it.
class ShareEditing : public ::testing::Test {
protected:
    // Builds a fresh tree for each test. data holds the log. srv holds a plain file and two
    // folders in different places whose last names differ only in case, which is what the
    // name-taken case relies on.
    void SetUp() override {
        root_ = scratch_.Path();
        std::filesystem::create_directories(root_ + "/data");
        std::filesystem::create_directories(root_ + "/srv/Music");
        std::filesystem::create_directories(root_ + "/srv/other/music");
        std::ofstream(root_ + "/srv/file.txt") << "x";
        platform::SetDataFolder(root_ + "/data");
        table_.LoadAnonymous();
        log_ = root_ + "/data/access.log";
    }

    std::string Srv(const std::string& rel) const { return root_ + "/srv" + rel; }
    // Anonymous is the in-memory copy at index 0, while FromFile rereads the saved account file,
    // so a test can check that memory and disk agree.
    accounts::Account Anonymous() const { return *table_.SnapshotAt(0); }
    accounts::Account FromFile() const {
        accounts::Account a;
        accounts::LoadAccount(a, accounts::AccountFileName("anonymous"), "anonymous");
        return a;
    }

    // Declared first, so it is destroyed last, after table_.
    corvane::testing::ScratchFolder scratch_{"corvane-shares"};
    std::string root_, log_;
    accounts::AccountTable table_;
};

}  // namespace

// Each case shows that trimming drops every trailing '/' but keeps a lone root. The derived name
// is the last component, kept as is with non-ASCII letters or ':'. It is empty for the root or an
// empty path.
TEST(ShareNames, DerivedFromTheLastComponent) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // path, trimmed, derived name
        {"/home/u/Music", "/home/u/Music", "Music"},
        {"/home/u/Music/", "/home/u/Music", "Music"},
        {"/home/u/Music///", "/home/u/Music", "Music"},
        {"/srv/Музыка", "/srv/Музыка", "Музыка"},
        {"/srv/a:b", "/srv/a:b", "a:b"},
        {"/", "/", ""},
        {"///", "/", ""},
        {"", "", ""},
    };
    for (const auto& [path, trimmed, name] : cases) {
        EXPECT_EQ(session::TrimSharePath(path), trimmed) << path;
        EXPECT_EQ(session::DeriveShareName(path), name) << path;
    }
}

TEST_F(ShareEditing, AddsAReadableShareSavesTheAccountAndRecordsIt) {
    // Each tuple is full, invisible and the expected flags. A readable share always has 1; full
    // adds 2 and invisible adds 4, so true, true gives 1 + 2 + 4 = 7.
    const std::vector<std::tuple<bool, bool, std::int32_t>> flags = {
        {false, false, 1}, {true, false, 3}, {false, true, 5}, {true, true, 7}};
    int n = 0;
    for (const auto& [full, invisible, expected] : flags) {
        // A new folder each round, so no add is refused as already shared.
        std::filesystem::create_directories(Srv("/f" + std::to_string(n)));
        const std::string name = "Share" + std::to_string(n);
        // A trailing '/' is dropped before the share is stored.
        EXPECT_EQ(
            session::AddShareFromEditor(table_, 0, Srv("/f" + std::to_string(n) + "/"), name, full, invisible, log_),
            ShareEditResult::kAdded);
        const accounts::Account saved = FromFile();
        // The saved file gains exactly one share per round, appended at the end.
        ASSERT_EQ(saved.shares.size(), static_cast<std::size_t>(n + 1));
        const auto& share = saved.shares.back();
        EXPECT_EQ(share.name, name);
        EXPECT_EQ(share.path, Srv("/f" + std::to_string(n)));
        EXPECT_EQ(share.flags, expected);
        ++n;
    }
    // After all four adds, the in-memory account equals the saved one.
    EXPECT_EQ(Anonymous(), FromFile());

    const auto log = ReadLog(log_);
    // One record per successful add. An editor add is recorded with host and user "system", the
    // share name after a '/' as path, and the trimmed folder as detail.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, records::kKindShareChanged);
    EXPECT_EQ(log[0].host, "system");
    EXPECT_EQ(log[0].user, "system");
    EXPECT_EQ(log[0].path, "/Share0");
    EXPECT_EQ(log[0].detail, Srv("/f0"));
}

TEST_F(ShareEditing, RefusalsChangeNothingAndRecordNothing) {
    // One share is stored first so the duplicate-folder and name-taken cases have something to
    // collide with.
    ASSERT_EQ(session::AddShareFromEditor(table_, 0, Srv("/Music"), "Music", false, false, log_),
              ShareEditResult::kAdded);
    const accounts::Account before = FromFile();
    const std::size_t recordsBefore = ReadLog(log_).size();

    // "." is an existing folder but is refused because it is relative. "/Music/" matches the
    // stored "/Music" once trimmed. "MUSIC" collides with "Music" ignoring case. A separator of
    // either kind makes the name invalid. A 300-character name is refused as not stored.
    const std::vector<std::tuple<std::string, std::string, ShareEditResult>> cases = {
        {Srv("/missing"), "missing", ShareEditResult::kFolderNotExists},
        {Srv("/file.txt"), "file.txt", ShareEditResult::kFolderNotExists},
        {".", "here", ShareEditResult::kFolderNotExists},  // exists, but relative
        {Srv("/Music/"), "Other", ShareEditResult::kFolderAlreadyShared},
        {Srv("/other/music"), "MUSIC", ShareEditResult::kNameTaken},
        {Srv("/other/music"), "", ShareEditResult::kNameEmpty},
        {"/", "", ShareEditResult::kNameEmpty},
        {Srv("/other/music"), "a/b", ShareEditResult::kNameInvalid},
        {Srv("/other/music"), "a\\b", ShareEditResult::kNameInvalid},
        {Srv("/other/music"), std::string(300, 'n'), ShareEditResult::kNotStored},
    };
    for (const auto& [path, name, expected] : cases) {
        EXPECT_EQ(session::AddShareFromEditor(table_, 0, path, name, true, false, log_), expected)
            << path << " as " << name;
        // Every refusal kind has a non-empty message for the user.
        EXPECT_FALSE(session::RefusalText(expected).empty());
    }
    // Index 7 is past the table, which holds only the anonymous account.
    EXPECT_EQ(session::AddShareFromEditor(table_, 7, Srv("/other/music"), "x", false, false, log_),
              ShareEditResult::kNoAccount);
    // File and memory both still equal the state after the first add, and the log gained no
    // records.
    EXPECT_EQ(FromFile(), before);
    EXPECT_EQ(Anonymous(), before);
    EXPECT_EQ(ReadLog(log_).size(), recordsBefore);
    EXPECT_EQ(session::RefusalText(ShareEditResult::kFolderNotExists), "Folder not exists!");
    EXPECT_EQ(session::RefusalText(ShareEditResult::kFolderAlreadyShared), "Folder already shared!");
}

TEST_F(ShareEditing, AFullAccountRefusesInsteadOfClaimingTheShare) {
    // Fills the in-memory account up to kMaxShares shares directly through EditAccount.
    table_.EditAccount(
        0,
        [](accounts::Account& a) {
            for (std::size_t i = 0; i < accounts::kMaxShares; ++i) {
                a.shares.push_back({1, {}, "s" + std::to_string(i), "/nowhere/" + std::to_string(i)});
            }
        },
        false);
    // A full account returns kNotStored and writes no log record, instead of reporting an add.
    EXPECT_EQ(session::AddShareFromEditor(table_, 0, Srv("/Music"), "Music", false, false, log_),
              ShareEditResult::kNotStored);
    EXPECT_TRUE(ReadLog(log_).empty());
}

TEST_F(ShareEditing, DeleteRemovesSavesAndRecords) {
    ASSERT_EQ(session::AddShareFromEditor(table_, 0, Srv("/Music"), "Music", false, false, log_),
              ShareEditResult::kAdded);
    ASSERT_EQ(session::AddShareFromEditor(table_, 0, Srv("/other/music"), "Second", false, false, log_),
              ShareEditResult::kAdded);
    // Share index 2 is past the two stored shares, and account 3 does not exist. Both calls return
    // false and add no record.
    EXPECT_FALSE(session::DeleteShareFromPage(table_, 0, 2, log_));
    EXPECT_FALSE(session::DeleteShareFromPage(table_, 3, 0, log_));
    EXPECT_EQ(ReadLog(log_).size(), 2u);

    // Removing index 0 drops "Music", leaving "Second" at the front of the saved list.
    ASSERT_TRUE(session::DeleteShareFromPage(table_, 0, 0, log_));
    const accounts::Account saved = FromFile();
    ASSERT_EQ(saved.shares.size(), 1u);
    EXPECT_EQ(saved.shares[0].name, "Second");

    const auto log = ReadLog(log_);
    ASSERT_EQ(log.size(), 3u);
    // Delete records carry a single space as host and user, unlike the "system" of editor adds.
    EXPECT_EQ(log[2].kind, records::kKindShareDeleted);
    EXPECT_EQ(log[2].host, " ");
    EXPECT_EQ(log[2].user, " ");
    EXPECT_EQ(log[2].path, "/Music");
    EXPECT_EQ(log[2].detail, Srv("/Music"));
}

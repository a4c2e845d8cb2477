// Deleting to the user's trash from below a share: what lands in files/ and
// info/, names that collide, and a folder swapped for a link to the outside
// while entries are trashed below it.

#include "platform/trash.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "platform/share_root.h"
#include "support/file_bytes.h"
#include "support/fixed_clock.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// share/ lies beside the user's data folder (so on its file system: the
// user's own trash is used); outside/ holds a sentinel file.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::path(scratch_.Path());
        env_.Set("XDG_DATA_HOME", (base_ / "home/share").c_str());
        fs::create_directories(base_ / "share/dir");
        fs::create_directories(base_ / "outside");
        WriteFile(base_ / "outside/secret.txt", "TOPSECRET");
        int error = 0;
        root_ = ShareRoot::Open((base_ / "share").string(), error);
        ASSERT_TRUE(root_) << error;
        SetClockForTesting(&clock_);
    }
    void TearDown() override { SetClockForTesting(nullptr); }

    fs::path Trash() const { return base_ / "home/share/Trash"; }

    testing::ScratchFolder scratch_;
    testing::ScopedEnv env_;
    testing::FixedClock clock_{SystemTime{2026, 12, 0, 13, 7, 5, 9, 0}};
    fs::path base_;
    std::optional<ShareRoot> root_;
};

TEST_F(TrashTest, EntriesGoToTheTrashWithTheirOriginalPath) {
    WriteFile(base_ / "share/dir/a b%.txt", "first");
    EXPECT_EQ(MoveToTrash(*root_, "dir/a b%.txt", "/srv/Music/dir/a b%.txt"), 0);
    WriteFile(base_ / "share/dir/a b%.txt", "second");
    EXPECT_EQ(MoveToTrash(*root_, "dir/a b%.txt", "/srv/Music/dir/a b%.txt"), 0);
    fs::create_directories(base_ / "share/dir/sub");
    WriteFile(base_ / "share/dir/sub/inner", "in");
    EXPECT_EQ(MoveToTrash(*root_, "dir/sub", "/srv/Music/dir/sub"), 0);

    EXPECT_FALSE(fs::exists(base_ / "share/dir/a b%.txt"));
    EXPECT_FALSE(fs::exists(base_ / "share/dir/sub"));
    EXPECT_EQ(ReadFile(Trash() / "files/a b%.txt"), "first");
    EXPECT_EQ(ReadFile(Trash() / "files/a b%.2.txt"), "second");  // a taken name is never replaced
    EXPECT_EQ(ReadFile(Trash() / "files/sub/inner"), "in");
    EXPECT_EQ(ReadFile(Trash() / "info/a b%.txt.trashinfo"),
              "[Trash Info]\nPath=/srv/Music/dir/a%20b%25.txt\nDeletionDate=2026-12-13T07:05:09\n");
    EXPECT_EQ(ReadFile(Trash() / "info/sub.trashinfo"),
              "[Trash Info]\nPath=/srv/Music/dir/sub\nDeletionDate=2026-12-13T07:05:09\n");
    EXPECT_EQ(fs::status(Trash()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(TrashTest, MissingNamesAndTheShareItselfStay) {
    fs::create_symlink(base_ / "outside/secret.txt", base_ / "share/outfile");
    EXPECT_EQ(MoveToTrash(*root_, "", "/srv/Music"), EACCES);
    EXPECT_EQ(MoveToTrash(*root_, "none.txt", "/srv/Music/none.txt"), ENOENT);
    EXPECT_EQ(MoveToTrash(*root_, "outfile/x", "/srv/Music/outfile/x"), ENOENT);
    // A link is trashed as the link: what it points at stays.
    EXPECT_EQ(MoveToTrash(*root_, "outfile", "/srv/Music/outfile"), 0);
    EXPECT_TRUE(fs::is_symlink(Trash() / "files/outfile"));
    EXPECT_EQ(ReadFile(base_ / "outside/secret.txt"), "TOPSECRET");
    EXPECT_TRUE(fs::is_directory(base_ / "share"));
    EXPECT_FALSE(fs::exists(Trash() / "info/none.txt.trashinfo"));
}

// One thread swaps a real folder "x" (holding "y") with a folder "evil"
// whose "y" is a link to the outside, while entries below "x/y" are
// trashed. The outside holds files of the same names: a trash that took a
// path would now and then take one of them; moved from the open folder
// nothing outside may move.
TEST_F(TrashTest, SwappedFolderCannotLeadOutside) {
    std::vector<std::string> sentinels{"secret.txt"};
    for (int i = 0; i < 20; ++i) {
        sentinels.push_back("f" + std::to_string(i));
        WriteFile(base_ / "outside" / sentinels.back(), "OUTSIDE");
    }
    std::sort(sentinels.begin(), sentinels.end());
    fs::create_directories(base_ / "share/x/y");
    fs::create_directories(base_ / "share/evil");
    fs::create_directory_symlink(base_ / "outside", base_ / "share/evil/y");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string x = (base_ / "share/x").string();
        const std::string evil = (base_ / "share/evil").string();
        while (!stop.load()) renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, evil.c_str(), RENAME_EXCHANGE);
    });
    int trashed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        // Lands in x/y or, when swapped, in evil/y: the outside itself.
        // Written through the share root so that nothing new ever appears
        // outside either.
        const std::string name = "x/y/f" + std::to_string(i % 20);
        int error = 0;
        if (auto file = root_->OpenFile(name, FileStreamMode::kReplace, error)) file->Write("x", 1);
        if (MoveToTrash(*root_, name, "/srv/" + name) == 0) ++trashed;
        MoveToTrash(*root_, "x/y/secret.txt", "/srv/x/y/secret.txt");
    }
    stop = true;
    swapper.join();
    EXPECT_GT(trashed, 0);
    EXPECT_EQ(ReadFile(base_ / "outside/secret.txt"), "TOPSECRET");
    std::vector<std::string> outside;
    for (const auto& entry : fs::directory_iterator(base_ / "outside")) outside.push_back(entry.path().filename());
    std::sort(outside.begin(), outside.end());
    EXPECT_EQ(outside, sentinels);
    for (const auto& entry : fs::directory_iterator(Trash() / "files"))
        EXPECT_EQ(ReadFile(entry.path()), "x") << entry.path();
}

}  // namespace
}  // namespace corvane::platform

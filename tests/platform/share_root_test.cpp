// Resolving below a share's open folder, by the kernel's confined open and
// by the walk by hand: links that stay inside work, links that lead outside
// are missing names, the share's own folder cannot be changed, and a folder
// swapped for a link to the outside while others work never lets a change
// land outside.

#include "platform/share_root.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// share/ holds a file, a folder, and links: relative and absolute ones that
// stay inside, ones that lead outside (relative, absolute, through ".."),
// one that dangles and one that loops. outside/ holds a sentinel file.
class ShareRootTest : public ::testing::TestWithParam<Resolution> {
protected:
    void SetUp() override {
        base_ = fs::path(scratch_.Path());
        fs::create_directories(base_ / "share/sub/deep");
        fs::create_directories(base_ / "outside/inner");
        WriteFile(base_ / "share/a.txt", "inside");
        WriteFile(base_ / "share/sub/deep/d.txt", "deep");
        WriteFile(base_ / "outside/secret.txt", "TOPSECRET");
        fs::create_symlink("sub", base_ / "share/rel");
        fs::create_symlink(base_ / "share/sub/deep", base_ / "share/abs");
        fs::create_symlink("../a.txt", base_ / "share/sub/up.txt");
        fs::create_symlink("../outside", base_ / "share/out");
        fs::create_symlink(base_ / "outside/secret.txt", base_ / "share/outfile");
        fs::create_symlink("sub/../../outside/secret.txt", base_ / "share/sneak");
        fs::create_symlink("nowhere", base_ / "share/dangling");
        fs::create_symlink("loop", base_ / "share/loop");
        int error = 0;
        root_ = ShareRoot::Open((base_ / "share").string(), error, GetParam());
        ASSERT_TRUE(root_) << error;
    }

    testing::ScratchFolder scratch_;
    fs::path base_;
    std::optional<ShareRoot> root_;
};

TEST_P(ShareRootTest, LinksInsideResolveAndLinksOutsideAreMissing) {
    struct Case {
        const char* path;
        EntryKind kind;
        const char* content;  // read through OpenFile when a file
    };
    const Case cases[] = {
        {"", EntryKind::kFolder, nullptr},
        {"a.txt", EntryKind::kFile, "inside"},
        {"rel/deep/d.txt", EntryKind::kFile, "deep"},
        {"abs/d.txt", EntryKind::kFile, "deep"},
        {"sub/up.txt", EntryKind::kFile, "inside"},
        {"abs", EntryKind::kFolder, nullptr},
        {"out", EntryKind::kMissing, nullptr},
        {"out/secret.txt", EntryKind::kMissing, nullptr},
        {"outfile", EntryKind::kMissing, nullptr},
        {"sneak", EntryKind::kMissing, nullptr},
        {"dangling", EntryKind::kMissing, nullptr},
        {"loop", EntryKind::kMissing, nullptr},
        {"loop/x", EntryKind::kMissing, nullptr},
        {"none/a.txt", EntryKind::kMissing, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(root_->Facts(c.path).kind, c.kind) << c.path;
        int error = 0;
        auto file = root_->OpenFile(c.path, FileStreamMode::kRead, error);
        if (c.content == nullptr) {
            EXPECT_FALSE(file) << c.path;
            continue;
        }
        ASSERT_TRUE(file) << c.path << " " << error;
        char buffer[32] = {};
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(file->Read(buffer, sizeof buffer))), c.content);
    }
    std::vector<std::string> listed;
    EXPECT_TRUE(root_->ReadFolder("", [&](const FolderEntry& entry) {
        if (entry.facts.kind != EntryKind::kMissing) listed.emplace_back(entry.name);
    }));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "abs", "rel", "sub"}));
}

TEST_P(ShareRootTest, ChangesThroughOutsideLinksFailAsMissingAndTouchNothing) {
    int error = 0;
    EXPECT_FALSE(root_->OpenFile("out/new.txt", FileStreamMode::kReplace, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(root_->OpenFile("outfile", FileStreamMode::kAppend, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(root_->OpenFile("dangling", FileStreamMode::kReplace, error));
    EXPECT_EQ(root_->MakeFolder("out/made"), ENOENT);
    EXPECT_EQ(root_->RemoveEntry("out/secret.txt"), ENOENT);
    EXPECT_EQ(root_->RemoveFolder("out/inner"), ENOENT);
    EXPECT_EQ(root_->Move("out/secret.txt", *root_, "stolen.txt"), ENOENT);
    EXPECT_EQ(root_->Move("a.txt", *root_, "out/a.txt"), ENOENT);
    EXPECT_EQ(ReadFile(base_ / "outside/secret.txt"), "TOPSECRET");
    EXPECT_TRUE(fs::exists(base_ / "outside/inner"));
    EXPECT_FALSE(fs::exists(base_ / "outside/made"));
    EXPECT_FALSE(fs::exists(base_ / "outside/a.txt"));
    EXPECT_FALSE(fs::exists(base_ / "share/stolen.txt"));

    // Writing through a link to a file inside still works.
    auto file = root_->OpenFile("sub/up.txt", FileStreamMode::kReplace, error);
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(file->Write("new", 3));
    file.reset();
    EXPECT_EQ(ReadFile(base_ / "share/a.txt"), "new");
}

TEST_P(ShareRootTest, ShareFolderItselfCannotBeRemovedRenamedOrReplaced) {
    fs::remove_all(base_ / "share/sub");
    int error = 0;
    EXPECT_EQ(root_->RemoveFolder(""), EACCES);
    EXPECT_EQ(root_->RemoveEntry(""), EACCES);
    EXPECT_EQ(root_->Move("", *root_, "elsewhere"), EACCES);
    EXPECT_EQ(root_->Move("a.txt", *root_, ""), EACCES);
    EXPECT_FALSE(root_->OpenFile("", FileStreamMode::kReplace, error));
    EXPECT_TRUE(fs::is_directory(base_ / "share"));
}

// Finding the race: one thread swaps a real folder "x" (holding "y") with a
// folder "evil" whose "y" is a link to the outside, while another keeps
// creating, removing and renaming below "x/y". With path-based checks some
// of those land outside; resolved from the open folder none may.
TEST_P(ShareRootTest, SwappedFolderCannotLeadOutside) {
    fs::create_directories(base_ / "share/x/y");
    fs::create_directories(base_ / "share/evil");
    fs::create_directory_symlink(base_ / "outside", base_ / "share/evil/y");
    const auto before = fs::last_write_time(base_ / "outside");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string x = (base_ / "share/x").string();
        const std::string evil = (base_ / "share/evil").string();
        while (!stop.load()) renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, evil.c_str(), RENAME_EXCHANGE);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const std::string name = "x/y/f" + std::to_string(i % 50);
        int error = 0;
        if (auto file = root_->OpenFile(name, FileStreamMode::kReplace, error)) file->Write("EVIL", 4);
        root_->MakeFolder(name + ".d");
        root_->RemoveFolder(name + ".d");
        root_->Move(name, *root_, "x/y/moved");
        root_->RemoveEntry("x/y/moved");
        root_->RemoveEntry("x/y/secret.txt");
        root_->Move("x/y/secret.txt", *root_, "taken.txt");
    }
    stop = true;
    swapper.join();
    std::vector<std::string> outside;
    for (const auto& entry : fs::recursive_directory_iterator(base_ / "outside"))
        outside.push_back(entry.path().lexically_relative(base_ / "outside").string());
    std::sort(outside.begin(), outside.end());
    EXPECT_EQ(outside, (std::vector<std::string>{"inner", "secret.txt"}));
    EXPECT_EQ(ReadFile(base_ / "outside/secret.txt"), "TOPSECRET");
    EXPECT_EQ(fs::last_write_time(base_ / "outside"), before);
    EXPECT_FALSE(fs::exists(base_ / "share/taken.txt"));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ShareRootTest, ::testing::Values(Resolution::kKernel, Resolution::kElementWise),
                         [](const auto& info) {
                             return info.param == Resolution::kKernel ? std::string("Kernel")
                                                                      : std::string("ElementWise");
                         });

}  // namespace
}  // namespace corvane::platform

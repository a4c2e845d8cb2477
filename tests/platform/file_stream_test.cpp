#include "platform/file_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_lock.h"
#include "platform/file_tree.h"
#include "support/scratch_folder.h"

namespace corvane::platform {
namespace {

// A share folder "root" beside a folder "outside", with links from inside
// the share to both.
class OpenWithin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        mkdir(At("root").c_str(), 0755);
        mkdir(At("root/sub").c_str(), 0755);
        mkdir(At("outside").c_str(), 0755);
        Write("root/sub/in.txt", "INSIDE");
        Write("outside/secret.txt", "TOPSECRET");
        symlink(At("root/sub/in.txt").c_str(), At("root/link-in").c_str());
        symlink(At("outside/secret.txt").c_str(), At("root/link-out").c_str());
        symlink(At("outside").c_str(), At("root/folder-out").c_str());
        mkfifo(At("root/pipe").c_str(), 0644);
        root_ = *RealPath(At("root"));
    }

    std::string At(const std::string& name) const { return dir_.File(name); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(At(name)) << text; }

    corvane::testing::ScratchFolder dir_;
    std::string root_;
};

// Both ways of opening a download: by the real path of the open file, and
// by refusing any link on the way.
TEST_F(OpenWithin, KeepsOnlyRegularFilesWhoseRealPathIsInside) {
    struct Case {
        const char* name;
        int within;  // error of OpenForReadWithin, 0: opened
        int noLinks;  // error of OpenForReadWithoutLinks, 0: opened
    };
    const Case cases[] = {
        {"root/sub/in.txt", 0, 0},
        {"root/link-in", 0, ELOOP},                      // a link that stays inside
        {"root/link-out", EACCES, ELOOP},                // a link to a file outside
        {"root/folder-out/secret.txt", EACCES, ELOOP},   // through a linked folder
        {"root/sub/../../outside/secret.txt", EACCES, 0},  // no link: callers never pass ".."
        {"root/sub", EINVAL, EINVAL},                    // a folder
        {"root/pipe", EINVAL, EINVAL},                   // a pipe: refused, never waited on
        {"root/missing.txt", ENOENT, ENOENT},
    };
    for (const Case& c : cases) {
        for (const bool noLinks : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (noLinks ? " without links" : " within"));
            int error = 0;
            auto file = noLinks ? FileStream::OpenForReadWithoutLinks(At(c.name), error)
                                : FileStream::OpenForReadWithin(At(c.name), root_, error);
            const int expected = noLinks ? c.noLinks : c.within;
            EXPECT_EQ(file != nullptr, expected == 0);
            if (expected != 0) {
                EXPECT_EQ(error, expected);
                continue;
            }
            if (!file) continue;
            char bytes[16] = {};
            EXPECT_GT(file->Read(bytes, sizeof bytes), 0);
            EXPECT_STREQ(bytes, std::string(c.name).find("outside") == std::string::npos ? "INSIDE" : "TOPSECRET");
        }
    }
}

TEST_F(OpenWithin, AFileBeingWrittenIsRefused) {
    const int writer = open(At("root/sub/in.txt").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(TryLockFile(writer, FileLockMode::kExclusive));
    int error = 0;
    EXPECT_EQ(FileStream::OpenForReadWithin(At("root/sub/in.txt"), root_, error), nullptr);
    EXPECT_EQ(error, EWOULDBLOCK);
    error = 0;
    EXPECT_EQ(FileStream::OpenForReadWithoutLinks(At("root/sub/in.txt"), error), nullptr);
    EXPECT_EQ(error, EWOULDBLOCK);
    close(writer);
}

}  // namespace
}  // namespace corvane::platform

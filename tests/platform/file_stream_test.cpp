// Transfer file streams: opening within a share, the sharing rules between
// downloads and uploads, emptying only under the lock, and the files they
// refuse to open.

#include "platform/file_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_lock.h"
#include "platform/file_tree.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace corvane::platform {
namespace {

// A share folder "root" beside a folder "outside", with links from inside
// the share to both.
class OpenWithin : public ::testing::Test {
protected:
    // Builds root/sub/in.txt and outside/secret.txt, then three links inside root (one to a file
    // inside, one to a file outside, one to the outside folder) and a FIFO.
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
        // root_ is the resolved path of the share. The result is dereferenced, so RealPath is
        // taken to succeed here.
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
        int within;   // error of OpenForReadWithin, 0: opened
        int noLinks;  // error of OpenForReadWithoutLinks, 0: opened
    };
    // The ".." row shows how the two openers differ: OpenForReadWithin resolves the path, finds it
    // outside root_ and refuses it, while OpenForReadWithoutLinks only rejects link components and
    // so opens it. Refusing ".." is left to the callers. Folders and pipes give EINVAL from both.
    const Case cases[] = {
        {"root/sub/in.txt", 0, 0},
        {"root/link-in", 0, ELOOP},                        // a link that stays inside
        {"root/link-out", EACCES, ELOOP},                  // a link to a file outside
        {"root/folder-out/secret.txt", EACCES, ELOOP},     // through a linked folder
        {"root/sub/../../outside/secret.txt", EACCES, 0},  // no link: callers never pass ".."
        {"root/sub", EINVAL, EINVAL},                      // a folder
        {"root/pipe", EINVAL, EINVAL},                     // a pipe: refused, never waited on
        {"root/missing.txt", ENOENT, ENOENT},
    };
    for (const Case& c : cases) {
        for (const bool noLinks : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (noLinks ? " without links" : " within"));
            int error = 0;
            auto file = noLinks ? FileStream::OpenForReadWithoutLinks(At(c.name), error)
                                : FileStream::OpenForReadWithin(At(c.name), root_, error);
            const int expected = noLinks ? c.noLinks : c.within;
            // If a row that should open yields null, this check fails and the continue below keeps
            // the loop from dereferencing it.
            EXPECT_EQ(file != nullptr, expected == 0);
            if (expected != 0) {
                EXPECT_EQ(error, expected);
                continue;
            }
            if (!file) continue;
            char bytes[16] = {};
            EXPECT_GT(file->Read(bytes, sizeof bytes), 0);
            // The only row that opens a file outside the share is the ".." path in the no-links
            // mode, which must read the secret text; every other opened file reads "INSIDE".
            EXPECT_STREQ(bytes, std::string(c.name).find("outside") == std::string::npos ? "INSIDE" : "TOPSECRET");
        }
    }
}

TEST_F(OpenWithin, AFileBeingWrittenIsRefused) {
    const int writer = open(At("root/sub/in.txt").c_str(), O_RDWR | O_CLOEXEC);
    // An exclusive lock held through another descriptor stands for an upload in progress. Both
    // openers must then fail with EWOULDBLOCK instead of reading a half-written file.
    ASSERT_TRUE(TryLockFile(writer, FileLockMode::kExclusive));
    int error = 0;
    EXPECT_EQ(FileStream::OpenForReadWithin(At("root/sub/in.txt"), root_, error), nullptr);
    EXPECT_EQ(error, EWOULDBLOCK);
    error = 0;
    EXPECT_EQ(FileStream::OpenForReadWithoutLinks(At("root/sub/in.txt"), error), nullptr);
    EXPECT_EQ(error, EWOULDBLOCK);
    close(writer);
}

using corvane::testing::ReadFile;
using corvane::testing::WriteFile;

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(file_, "content"); }

    // Wraps FileStream::Open so that tests which don't care about the error code can leave it out.
    std::unique_ptr<FileStream> Open(FileStreamMode mode, int* error = nullptr) {
        int e = 0;
        auto stream = FileStream::Open(file_, mode, e);
        if (error != nullptr) *error = e;
        return stream;
    }

    corvane::testing::ScratchFolder dir_{"corvane-stream"};
    std::string file_ = dir_.File("f.bin");
};

// Two readers may share the file. Any writing mode (replace, append, overwrite) conflicts with
// every other open, and the refused open reports EWOULDBLOCK.
TEST_F(FileStreamTest, ReadersShareWritersExcludeEveryone) {
    struct Case {
        FileStreamMode first, second;
        bool secondOpens;
    } cases[] = {
        {FileStreamMode::kRead, FileStreamMode::kRead, true},
        {FileStreamMode::kRead, FileStreamMode::kReplace, false},
        {FileStreamMode::kReplace, FileStreamMode::kRead, false},
        {FileStreamMode::kReplace, FileStreamMode::kAppend, false},
        {FileStreamMode::kAppend, FileStreamMode::kOverwrite, false},
    };
    for (const Case& c : cases) {
        // The file is rewritten for each row. first and second are destroyed at the end of each
        // iteration, which frees their locks before the next row.
        WriteFile(file_, "content");
        auto first = Open(c.first);
        ASSERT_TRUE(first);
        int error = 0;
        auto second = Open(c.second, &error);
        EXPECT_EQ(second != nullptr, c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(error, EWOULDBLOCK);
        }
    }
}

TEST_F(FileStreamTest, RefusedUploadNeverEmptiesTheFileInUse) {
    auto reader = Open(FileStreamMode::kRead);
    ASSERT_TRUE(reader);
    // The refused kReplace must not truncate before it holds the lock, so the reader still sees
    // "content". Once the reader is gone, the replace opens and the file is empty.
    EXPECT_FALSE(Open(FileStreamMode::kReplace));
    EXPECT_EQ(ReadFile(file_), "content");
    reader.reset();
    auto writer = Open(FileStreamMode::kReplace);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->Size(), 0);
}

// Trace: "content" is 7 bytes. Writing "XY" at 3 gives "conXYnt" at position 5, SetSize(6) cuts it
// to "conXYn", a full read returns 6 bytes, and the next read returns 0 at the end.
TEST_F(FileStreamTest, ReadWriteSeekAndSize) {
    auto stream = Open(FileStreamMode::kOverwrite);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Size(), 7);
    stream->Seek(3);
    ASSERT_TRUE(stream->Write("XY", 2));
    EXPECT_EQ(stream->Position(), 5);
    ASSERT_TRUE(stream->SetSize(6));
    stream->Seek(0);
    char buffer[16] = {};
    EXPECT_EQ(stream->Read(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer), "conXYn");
    EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0);
    EXPECT_GE(stream->Descriptor(), 0);
}

// Growing reserves the disk blocks (on a file system that can) and keeps the
// bytes; a size the disk cannot hold fails and leaves the file as it was.
TEST_F(FileStreamTest, GrowingReservesTheSpaceOrLeavesTheFileAlone) {
    auto stream = Open(FileStreamMode::kOverwrite);
    ASSERT_TRUE(stream);
    // 1 << 20 is 1 MiB.
    constexpr std::int64_t kGrown = 1 << 20;
    ASSERT_TRUE(stream->SetSize(kGrown));
    struct stat st {};
    ASSERT_EQ(fstat(stream->Descriptor(), &st), 0);
    EXPECT_EQ(st.st_size, kGrown);
    // st_blocks counts 512-byte units, so at least kGrown bytes' worth shows the space was
    // allocated and not left sparse.
    EXPECT_GE(static_cast<std::int64_t>(st.st_blocks) * 512, kGrown);
    // The original 7 bytes are kept, and the grown part reads as zero bytes.
    EXPECT_EQ(ReadFile(file_).substr(0, 8), std::string("content") + '\0');
    ASSERT_TRUE(stream->SetSize(7));
    errno = 0;
    // 2^60 bytes fits on no disk. The call must fail with ENOSPC or EFBIG and leave the 7-byte
    // file as it was.
    EXPECT_FALSE(stream->SetSize(std::int64_t{1} << 60));
    EXPECT_TRUE(errno == ENOSPC || errno == EFBIG) << errno;
    EXPECT_EQ(ReadFile(file_), "content");
}

// kCreateNew fails with EEXIST on an existing name. A link is refused for both reading and
// replacing, and its target keeps its bytes. A pipe gives EINVAL, and a folder is refused too.
TEST_F(FileStreamTest, RefusesLinksPipesFoldersAndExistingNamesForNewFiles) {
    int error = 0;
    EXPECT_FALSE(Open(FileStreamMode::kCreateNew, &error));
    EXPECT_EQ(error, EEXIST);

    const std::string link = dir_.File("link");
    std::filesystem::create_symlink(file_, link);
    EXPECT_FALSE(FileStream::Open(link, FileStreamMode::kRead, error));
    EXPECT_FALSE(FileStream::Open(link, FileStreamMode::kReplace, error));
    EXPECT_EQ(ReadFile(file_), "content");

    const std::string pipe = dir_.File("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_FALSE(FileStream::Open(pipe, FileStreamMode::kRead, error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(FileStream::Open(dir_.Path(), FileStreamMode::kRead, error));
}

}  // namespace
}  // namespace corvane::platform

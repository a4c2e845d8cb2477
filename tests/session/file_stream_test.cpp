// The transfer file stream: sharing rules between downloads and uploads,
// emptying only under the lock, and the files it refuses to open.

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_stream.h"
#include "session_fixture.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using session::testing::ReadFile;
using session::testing::WriteFile;

class FileStreamTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder from mkdtemp holding "f.bin" with the seven bytes "content";
    // TearDown removes that folder with everything the test left in it.
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer,
        // and it returns the name of the folder it created.
        std::string pattern = (fs::temp_directory_path() / "corvane-stream-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        file_ = (dir_ / "f.bin").string();
        WriteFile(file_, "content");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // FileStream::Open reports why it failed through its int argument; tests that only care
    // whether a stream came back pass no error pointer.
    std::unique_ptr<FileStream> Open(FileStreamMode mode, int* error = nullptr) {
        int e = 0;
        auto stream = FileStream::Open(file_, mode, e);
        if (error != nullptr) *error = e;
        return stream;
    }

    fs::path dir_;
    std::string file_;
};

TEST_F(FileStreamTest, ReadersShareWritersExcludeEveryone) {
    // Each case keeps first open while second is tried on the same file: only two readers share
    // it, and every pairing with a writing mode fails at once with EWOULDBLOCK instead of waiting.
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
        // Both streams close at the end of each pass, so every case starts unlocked, and rewriting
        // the file undoes any emptying by an earlier kReplace.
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
    // The lock comes before the emptying: the refused kReplace leaves "content" whole, and once
    // the reader is gone kReplace opens and the size is 0.
    EXPECT_FALSE(Open(FileStreamMode::kReplace));
    EXPECT_EQ(ReadFile(file_), "content");
    reader.reset();
    auto writer = Open(FileStreamMode::kReplace);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->Size(), 0);
}

TEST_F(FileStreamTest, ReadWriteSeekAndSize) {
    auto stream = Open(FileStreamMode::kOverwrite);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Size(), 7);
    // Trace: kOverwrite keeps the 7 bytes, writing "XY" at 3 gives "conXYnt" at position 5,
    // SetSize(6) cuts it to "conXYn", so a read from 0 yields 6 bytes and then 0.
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

TEST_F(FileStreamTest, RefusesLinksPipesFoldersAndExistingNamesForNewFiles) {
    int error = 0;
    // kCreateNew refuses the existing f.bin with EEXIST; a link is refused for reading and
    // replacing without touching its target, a FIFO with EINVAL, and a folder as well.
    EXPECT_FALSE(Open(FileStreamMode::kCreateNew, &error));
    EXPECT_EQ(error, EEXIST);

    const std::string link = (dir_ / "link").string();
    fs::create_symlink(file_, link);
    EXPECT_FALSE(FileStream::Open(link, FileStreamMode::kRead, error));
    EXPECT_FALSE(FileStream::Open(link, FileStreamMode::kReplace, error));
    EXPECT_EQ(ReadFile(file_), "content");

    const std::string pipe = (dir_ / "pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_FALSE(FileStream::Open(pipe, FileStreamMode::kRead, error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(FileStream::Open((dir_).string(), FileStreamMode::kRead, error));
}

}  // namespace
}  // namespace corvane::platform

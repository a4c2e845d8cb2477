// What the program's own files and texts must withstand on a machine shared
// with other users and with hostile FTP clients: interrupted and failed
// saves, folder modes, and names that carry terminal control sequences.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/terminal_text.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/scratch_folder.h"

namespace corvane::platform {
namespace {

using corvane::testing::ReadFile;
using corvane::testing::ScratchFolder;
using corvane::testing::WriteFile;

// lstat keeps a link from being followed, and the mask leaves only the permission bits.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// Within the fullDisk scope, saving 1000 bytes must fail. Afterwards the old content is still in
// place and the folder holds only that one file, so the failed save removed its temporary file.
TEST(LocalSafety, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
    ScratchFolder folder;
    const std::string file = folder.File("corvane-ftpserver.cfg");
    ASSERT_TRUE(WriteFileAtomically(file, "old settings"));
    {
        corvane::testing::FileSizeLimit fullDisk(100);
        EXPECT_FALSE(WriteFileAtomically(file, std::string(1000, 'n')));
    }
    EXPECT_EQ(ReadFile(file), "old settings");
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.Path()), {});
    EXPECT_EQ(entries, 1) << "the temporary file of the failed save is gone";
}

// A save resets the file to 0600 even if the old file was 0644. ChooseDataFolder creates each
// missing level of the path with mode 0700 and returns the path. RestrictToOwner tightens an
// existing log to 0600.
TEST(LocalSafety, SavedFilesAndCreatedDataFoldersAreForTheirOwnerOnly) {
    ScratchFolder folder;
    const std::string file = folder.File("corvane-ftpserver.blk");
    WriteFile(file, "old");
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(WriteFileAtomically(file, "new"));
    EXPECT_EQ(ModeOf(file), 0600u);

    const std::string data = folder.File("deep/er/data");
    EXPECT_EQ(ChooseDataFolder(data), data);
    for (const std::string& made : {folder.File("deep"), folder.File("deep/er"), data}) {
        EXPECT_EQ(ModeOf(made), 0700u) << made;
    }

    const std::string log = folder.File("corvane-ftpserver.log");
    WriteFile(log, "records");
    ::chmod(log.c_str(), 0644);
    EXPECT_TRUE(RestrictToOwner(log));
    EXPECT_EQ(ModeOf(log), 0600u);
}

TEST(LocalSafety, OnlyLeftoversOfInterruptedSavesAreRemoved) {
    struct Case {
        std::string name;
        bool leftover;
    };
    // By this table, a leftover is a name before the ending, a .cfg, .blk or .shr ending, then a
    // dot and exactly six letters or digits. The log's ending never matches, and a '-' in the six
    // characters breaks the match.
    const std::vector<Case> cases = {
        {"corvane-ftpserver.cfg.aB3dE9", true},
        {"corvane-ftpserver.blk.000000", true},
        {"bob.shr.Zz12yY", true},
        {"corvane-ftpserver.cfg", false},
        {"bob.shr", false},
        {"corvane-ftpserver.cfg.abc", false},     // not six characters
        {"corvane-ftpserver.log.aB3dE9", false},  // the log is appended, never replaced
        {"notes.txt.aB3dE9", false},
        {"corvane-ftpserver.cfg.ab-dE9", false},
        {".cfg.aB3dE9", false},  // no name before the ending
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        EXPECT_EQ(IsLeftoverSaveFile(c.name), c.leftover) << c.name;
        WriteFile(folder.File(c.name), "x");
    }
    // A link or a folder under a leftover's name is never touched.
    ScratchFolder outside;
    WriteFile(outside.File("target"), "outside");
    std::filesystem::create_symlink(outside.File("target"), folder.File("a.shr.linked"));
    std::filesystem::create_directory(folder.File("b.shr.folder"));

    // The count 3 is the three leftover rows. The link and the folder have leftover-shaped names
    // but are neither removed nor counted.
    EXPECT_EQ(RemoveLeftoverSaveFiles(folder.Path()), 3);
    // Leftovers must be gone and every other name must remain.
    for (const Case& c : cases) EXPECT_NE(std::filesystem::exists(folder.File(c.name)), c.leftover) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("a.shr.linked")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("b.shr.folder")));
    // The link's target outside the folder keeps its content.
    EXPECT_EQ(ReadFile(outside.File("target")), "outside");
}

TEST(LocalSafety, ControlCharactersInNamesAreEscaped) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain name.mp3", "plain name.mp3"},
        {"\x1b]0;owned\x07x", "\\x1b]0;owned\\x07x"},
        {"a\x1b[2Jb\x7f", "a\\x1b[2Jb\\x7f"},
        {"tab\there\nnl\r", "tab\\x09here\\x0anl\\x0d"},
        {"back\\slash", "back\\\\slash"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},  // the one-character CSI, as UTF-8
        {"raw\x9b"
         "31m",
         "raw\\x9b31m"},  // a lone C1 byte, not UTF-8
        {"\xd0\x9c\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0", "\xd0\x9c\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0"},
        {"\xe2\x82\xac \xf0\x9f\x8e\xb5", "\xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"\xc0\x9b\xed\xa0\x80", "\\xc0\\x9b\\xed\\xa0\\x80"},  // overlong form, surrogate
        {"cut\xe2\x82", "cut\\xe2\\x82"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const Case& c : cases) {
        const std::string shown = EscapeForTerminal(c.name);
        EXPECT_EQ(shown, c.shown) << c.name;
        // Whatever the input, the escaped text itself must contain no control characters.
        EXPECT_FALSE(HasControlCharacters(shown)) << c.name;
    }
}

}  // namespace
}  // namespace corvane::platform

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/data_folder.h"
#include "support/scratch_folder.h"

using corvane::platform::InstalledShareFolder;

// An installed program is a "bin" folder with "share/corvane-ftpserver"
// beside it; anything else is a build tree that keeps its data beside the
// executable.
TEST(InstalledLayout, OnlyABinFolderWithTheShareFolderBesideItCounts) {
    corvane::testing::ScratchFolder root("corvane-layout");
    namespace fs = std::filesystem;
    fs::create_directories(root.File("usr/bin"));
    fs::create_directories(root.File("usr/share/corvane-ftpserver"));
    fs::create_directories(root.File("opt/bin"));
    fs::create_directories(root.File("opt/share/other"));
    fs::create_directories(root.File("build/share/corvane-ftpserver"));
    const std::string installed = root.File("usr/share/corvane-ftpserver");

    struct Case {
        std::string exeFolder;
        std::string expected;
    };
    const Case cases[] = {
        {root.File("usr/bin"), installed},
        {root.File("usr/bin/"), installed},
        {root.File("opt/bin"), ""},  // a bin folder without the program's share folder
        {root.File("build"), ""},    // a build tree, whatever lies beside it
        {"/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(InstalledShareFolder(c.exeFolder), c.expected) << c.exeFolder;
}

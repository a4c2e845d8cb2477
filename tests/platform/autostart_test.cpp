/*
 * Tests for the desktop autostart entry helpers. Each test points XDG_CONFIG_HOME and HOME into
 * its own scratch folder. It then checks the entry path, the written file's text, the quoting of
 * the Exec value, and whether a stored entry names a given program. AutostartEntryNames is checked
 * after each write, so the tests also show that what WriteAutostartEntry quotes is read back as
 * the same path and arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/autostart.h"
#include "platform/files.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

using namespace corvane::platform;

namespace {

// Points XDG_CONFIG_HOME (and HOME) at a fresh folder for one test.
class AutostartTest : public ::testing::Test {
protected:
    // Both variables are set so tests can check the XDG path and, when XDG_CONFIG_HOME is
    // unusable, the fallback under HOME.
    void SetUp() override {
        env_.Set("XDG_CONFIG_HOME", (dir_ + "/config").c_str());
        env_.Set("HOME", (dir_ + "/home").c_str());
    }
    static std::string Contents(const std::string& path) { return corvane::testing::ReadFile(path); }

    corvane::testing::ScratchFolder scratch_{"corvane-autostart"};
    // This member must follow scratch_, because members are built in declaration order; swapped,
    // Path() would be called on an unbuilt folder.
    const std::string dir_ = scratch_.Path();

private:
    corvane::testing::ScopedEnv env_;
};

}  // namespace

TEST_F(AutostartTest, EntryExistsWhileAutostartIsOn) {
    const std::string entry = dir_ + "/config/autostart/corvane-ftpserver.desktop";
    EXPECT_EQ(AutostartEntryPath(), entry);
    // Before any write there is no entry, so no program is named.
    EXPECT_FALSE(AutostartEntryNames("/opt/corvane/corvane-ftpserver"));

    ASSERT_TRUE(WriteAutostartEntry("/opt/corvane/corvane-ftpserver"));
    const std::string text = Contents(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/corvane/corvane-ftpserver\"\n"), std::string::npos);
    EXPECT_TRUE(AutostartEntryNames("/opt/corvane/corvane-ftpserver"));
    EXPECT_TRUE(AutostartEntryNames("/OPT/Corvane/corvane-ftpserver"));  // compared without case
    EXPECT_FALSE(AutostartEntryNames("/opt/other/corvane-ftpserver"));

    // Writing again replaces the entry.
    ASSERT_TRUE(WriteAutostartEntry("/opt/other/corvane-ftpserver"));
    EXPECT_TRUE(AutostartEntryNames("/opt/other/corvane-ftpserver"));

    EXPECT_TRUE(RemoveAutostartEntry());
    EXPECT_FALSE(FileExists(entry));
    EXPECT_FALSE(AutostartEntryNames("/opt/other/corvane-ftpserver"));
    EXPECT_TRUE(RemoveAutostartEntry());  // nothing left to remove
}

TEST_F(AutostartTest, ExecValueEscapesAwkwardPaths) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Each case pairs a raw path with the whole expected Exec value. The path is wrapped in
    // quotes. Quote, dollar, backtick and backslash get escapes, a percent is doubled, and a line
    // break is written as backslash-n.
    const Case cases[] = {
        {"/opt/my apps/corvane-ftpserver", R"("/opt/my apps/corvane-ftpserver")"},
        {"/a\"b", R"("/a\\"b")"},
        {"/a$HOME`x`", R"("/a\\$HOME\\`x\\`")"},
        {"/100%/x", R"("/100%%/x")"},
        {"/a\\b", R"("/a\\\\b")"},
        {"/a\nb", R"("/a\nb")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutostartExecValue(c.path), c.exec) << c.path;
        ASSERT_TRUE(WriteAutostartEntry(c.path));
        // Writing each case and matching it back shows the escaping is undone when the entry is
        // read.
        EXPECT_TRUE(AutostartEntryNames(c.path)) << c.path;
    }
    // The line break stays inside the Exec value: the file still has one Exec line.
    const std::string text = Contents(AutostartEntryPath());
    // A raw break would leave b and the closing quote at the start of their own line; finding no
    // such text shows the break was escaped.
    EXPECT_EQ(text.find("\nb\""), std::string::npos);
}

TEST_F(AutostartTest, RelativeConfigHomeFallsBackToHome) {
    // A relative XDG_CONFIG_HOME is ignored, so the entry moves under HOME/.config.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(AutostartEntryPath(), dir_ + "/home/.config/autostart/corvane-ftpserver.desktop");
    ASSERT_TRUE(WriteAutostartEntry("/usr/bin/corvane-ftpserver"));
    EXPECT_TRUE(FileExists(AutostartEntryPath()));
}

// An entry written by a run on its own data folder starts the program on
// that folder again; an entry for another folder is not this run's.
TEST_F(AutostartTest, EntryCarriesTheDataFolderOfTheRun) {
    // Each argument is quoted like the program path, and each quote inside it is written as two
    // backslashes and a quote, as the expected text below shows.
    SetAutostartArguments({"--data-dir", "/home/u/my \"ftp\" data"});
    ASSERT_TRUE(WriteAutostartEntry("/opt/corvane/corvane-ftpserver"));
    const std::string text = Contents(dir_ + "/config/autostart/corvane-ftpserver.desktop");
    EXPECT_NE(
        text.find("\nExec=\"/opt/corvane/corvane-ftpserver\" \"--data-dir\" \"/home/u/my \\\\\"ftp\\\\\" data\"\n"),
        std::string::npos)
        << text;
    EXPECT_TRUE(AutostartEntryNames("/opt/corvane/corvane-ftpserver"));

    SetAutostartArguments({"--data-dir", "/home/u/other"});
    // Changing or clearing the arguments makes the same stored entry stop matching, so the program
    // path alone does not decide a match.
    EXPECT_FALSE(AutostartEntryNames("/opt/corvane/corvane-ftpserver"));
    SetAutostartArguments({});
    EXPECT_FALSE(AutostartEntryNames("/opt/corvane/corvane-ftpserver"));
}
